// The keyring store against a real Secret Service: gnome-keyring on a private session bus of
// the test's own, with a fresh login keyring unlocked by a password on its standard input. The
// user's own keyring is never touched.
#include "platform/account/SecretServiceSessionStore.h"
#include "platform/account/SessionStoreChoice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

using namespace ovrin::platform;
using namespace std::chrono_literals;

// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace secret_service_session_store_tests {

const StoredAccountSession jo{"http://127.0.0.1:8787", "ses_1", "ovs_secret", "acct_1", "jo@example.com"};

// A session bus that activates nothing, so only our keyring can answer for the Secret Service.
constexpr const char* busConfiguration =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

class PrivateKeyring {
public:
    PrivateKeyring() { problem_ = start(); }
    ~PrivateKeyring() {
        for (auto* process : {&keyring_, &bus_}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }

    const std::string& problem() const { return problem_; }
    QString folder(const QString& name) const { return directory_.filePath(name); }

private:
    std::string start() {
        if (!directory_.isValid()) return "no temporary folder";
        QFile configuration(directory_.filePath("bus.conf"));
        if (!configuration.open(QIODevice::WriteOnly)) return "cannot write the bus configuration";
        configuration.write(QString(busConfiguration).arg(directory_.path()).toUtf8());
        configuration.close();
        bus_.start("dbus-daemon", {"--nofork", "--print-address=1", "--config-file", configuration.fileName()});
        if (!bus_.waitForStarted(5000)) return "cannot start dbus-daemon";
        while (!bus_.canReadLine())
            if (!bus_.waitForReadyRead(5000)) return "dbus-daemon gave no address";
        const auto address = bus_.readLine().trimmed();
        // libsecret, and our check, find the bus here; set before either is first used.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);

        for (const char* name : {"home", "data", "runtime"}) QDir(directory_.path()).mkdir(name);
        QFile::setPermissions(folder("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address));
        environment.insert("HOME", folder("home"));
        environment.insert("XDG_DATA_HOME", folder("data"));
        environment.insert("XDG_RUNTIME_DIR", folder("runtime"));
        keyring_.setProcessEnvironment(environment);
        keyring_.setStandardOutputFile(QProcess::nullDevice());
        keyring_.setStandardErrorFile(folder("keyring.log"));
        keyring_.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring_.waitForStarted(5000)) return "cannot start gnome-keyring-daemon";
        // No event loop runs here to send the password: send it now.
        keyring_.write("test-password");
        keyring_.waitForBytesWritten(5000);
        keyring_.closeWriteChannel();

        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!secretServiceAnswers(200ms)) {
            if (std::chrono::steady_clock::now() > deadline) {
                QFile log(folder("keyring.log"));
                log.open(QIODevice::ReadOnly);
                return "the keyring never answered (" +
                    std::string(keyring_.state() == QProcess::Running ? "running" : "ended") +
                    "): " + log.readAll().toStdString();
            }
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    QTemporaryDir directory_;
    QProcess bus_;
    QProcess keyring_;
    std::string problem_;
};

class SecretServiceSessionStoreTest : public ::testing::Test {
protected:
    // One keyring for the program: libsecret keeps its bus connection for the process's life.
    static void SetUpTestSuite() { keyring = new PrivateKeyring(); }
    static void TearDownTestSuite() {
        delete keyring;
        keyring = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(keyring->problem().empty()) << keyring->problem(); }

    static PrivateKeyring* keyring;
};

PrivateKeyring* SecretServiceSessionStoreTest::keyring = nullptr;

TEST_F(SecretServiceSessionStoreTest, SavesLoadsAndErasesOneSessionPerService) {
    SecretServiceSessionStore store;
    EXPECT_EQ(store.load(jo.serviceURL), std::nullopt);
    store.save(jo);
    auto other = jo;
    other.serviceURL = "https://accounts.example.com";
    other.secret = "ovs_elsewhere";
    store.save(other);

    auto replaced = jo;
    replaced.id = "ses_2";
    store.save(replaced);  // replaces, rather than adds beside, the service's item
    EXPECT_EQ(SecretServiceSessionStore().load(jo.serviceURL), replaced);
    EXPECT_EQ(store.load(other.serviceURL), other);

    store.erase(jo.serviceURL);
    EXPECT_EQ(store.load(jo.serviceURL), std::nullopt);
    EXPECT_EQ(store.load(other.serviceURL), other);
    store.erase(jo.serviceURL);  // nothing there: no failure
    store.erase(other.serviceURL);
}

TEST_F(SecretServiceSessionStoreTest, TheApplicationsStoreChoosesTheKeyringWhenOneAnswers) {
    const auto state = keyring->folder("state");
    ::setenv("XDG_STATE_HOME", state.toUtf8().constData(), 1);
    const auto store = makeSessionStore();
    store->save(jo);
    EXPECT_EQ(SecretServiceSessionStore().load(jo.serviceURL), jo);
    EXPECT_FALSE(std::filesystem::exists(state.toStdString())) << "kept in a file beside the keyring";
    store->erase(jo.serviceURL);
    EXPECT_EQ(SecretServiceSessionStore().load(jo.serviceURL), std::nullopt);
}

TEST(SessionStoreChoice, FallsBackToTheFileWithoutASecretService) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const char* previousBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string restoreBus = previousBus ? previousBus : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + state.filePath("no-bus").toStdString()).c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.path().toUtf8().constData(), 1);

    const auto store = makeSessionStore();
    store->save(jo);
    EXPECT_TRUE(std::filesystem::exists(state.filePath("ovrin/account-session.json").toStdString()));
    EXPECT_EQ(store->load(jo.serviceURL), jo);

    if (previousBus) ::setenv("DBUS_SESSION_BUS_ADDRESS", restoreBus.c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace secret_service_session_store_tests
