// Signing in as a user does: the real ovrin program, installed beside an info.json whose key
// names a real ovrin-server on loopback as its account service, driven over AT-SPI the way a
// screen reader user drives it. The server writes each sign-in code to a mail folder, where the
// test reads it as the user reads their mail. The session is kept in a keyring of the test's own:
// gnome-keyring on the desktop's session bus with a fresh login keyring, unlocked, started before
// the program so that the bus never starts one by itself (one without a login keyring would ask
// on screen for a password to make one).
#include "e2e/SharedDesktop.h"

#include "core/async/Spawn.h"
#include "platform/account/AccountServiceClient.h"
#include "platform/account/FileSessionStore.h"
#include "platform/account/SecretServiceSessionStore.h"
#include "platform/async/QtExecutor.h"
#include "platform/http/QtHttpTransport.h"
#include "support/VocabularyServerProcess.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace ovrin {
namespace {

using namespace std::chrono_literals;
using test::Desktop;
using test::runCommand;
using test::waitUntil;

// Quoted for the shell, for the names and addresses of this file (no single quotes in them).
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The program as a package installs it: the binary in bin and its data in share/ovrin beside it,
// so that it reads this info.json rather than the build tree's. A copy, since the program finds
// its data from /proc/self/exe, which names a symlink's target.
std::filesystem::path installCopy(const std::filesystem::path& prefix, const std::string& publishableKey) {
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "share" / "ovrin");
    const auto program = prefix / "bin" / "ovrin";
    std::filesystem::copy_file(OVRIN_BINARY, program, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(prefix / "share" / "ovrin" / "info.json")
        << nlohmann::json{{"ClerkPublishableKey", publishableKey}, {"CFBundleShortVersionString", "0.1.0"}}.dump();
    std::filesystem::create_directory_symlink(std::filesystem::path(OVRIN_BUILD_DATA_DIR) / "sounds",
                                              prefix / "share" / "ovrin" / "sounds");
    return program;
}

// The key a deployment of the service at `host` ("127.0.0.1:PORT") is given.
std::string publishableKeyFor(const std::string& host) {
    return "pk_test_" + QByteArray::fromStdString(host + "$").toBase64().toStdString();
}

// gnome-keyring with a login keyring of its own, created and unlocked with a password on its
// standard input, answering for the Secret Service on the desktop's session bus.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const std::filesystem::path& folder) {
        for (const char* name : {"home", "data", "runtime"}) std::filesystem::create_directories(folder / name);
        std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
        std::ofstream(folder / "password") << "e2e-password";
        pid_ = test::spawnProcess({"/bin/sh", "-c",
                                   "exec env HOME=" + quoted((folder / "home").string()) +
                                       " XDG_DATA_HOME=" + quoted((folder / "data").string()) +
                                       " XDG_RUNTIME_DIR=" + quoted((folder / "runtime").string()) +
                                       " gnome-keyring-daemon --foreground --unlock --components=secrets < " +
                                       quoted((folder / "password").string())},
                                  folder / "keyring.log");
        // Asked without starting anything: a ping to the name itself would have the bus start
        // another keyring while this one is still coming up.
        const bool owned = waitUntil(
            [] {
                return test::commandOutput("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                                           "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                                           "string:org.freedesktop.secrets 2>/dev/null")
                           .find("boolean true") != std::string::npos;
            },
            15s, 100ms);
        if (!owned) {
            test::endProcess(pid_);
            throw std::runtime_error("the keyring never answered: " + test::readFile(folder / "keyring.log"));
        }
    }
    ~PrivateKeyring() { test::endProcess(pid_); }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

private:
    pid_t pid_ = 0;
};

class AccountSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        folder = Desktop::desktop->session->folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder / "mail");
        server = std::make_unique<test::VocabularyServerProcess>(
            OVRIN_SERVER_BINARY, "e2e-token e2e\n", QStringList{"--mail-folder", QString::fromStdString(mail())});
        ASSERT_TRUE(server->problem().empty()) << server->problem();
        service = *Url::parse(server->address());
        keyring = std::make_unique<PrivateKeyring>(folder / "keyring");
        program = installCopy(folder / "installed", publishableKeyFor(server->address().substr(strlen("http://"))));
    }

    void TearDown() override {
        ovrin.reset();
        keyring.reset();
        server.reset();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    std::string mail() const { return (folder / "mail").string(); }

    std::vector<std::filesystem::path> mailFiles() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "mail"))
            if (entry.path().extension() == ".eml") files.push_back(entry.path());
        // Named by the microsecond they were written in.
        std::sort(files.begin(), files.end());
        return files;
    }

    // The code in the newest message to `address`; empty when none came.
    std::string codeMailedTo(const std::string& address) const {
        const auto files = mailFiles();
        const std::regex code("Your Ovrin sign-in code is ([0-9]{6})\\.");
        for (auto file = files.rbegin(); file != files.rend(); ++file) {
            const auto message = test::readFile(*file);
            std::smatch found;
            if (message.find("To: <" + address + ">") != std::string::npos && std::regex_search(message, found, code))
                return found[1];
        }
        return {};
    }

    template <typename T>
    T run(async::Task<T> task) {
        auto handle = async::spawn(executor, std::move(task));
        if (!test::spinEventLoopUntil([handle] { return handle.isDone(); }, 30s))
            throw std::runtime_error("a call to the service did not finish");
        return handle.get();
    }

    // An account for `address` holding `terms`, made over the service's own HTTP interface as the
    // user's other computer would have made it.
    void accountWithVocabulary(const std::string& address, const std::vector<std::string>& terms) {
        platform::AccountServiceClient elsewhere(transport, service,
                                                 std::make_shared<platform::FileSessionStore>(folder / "elsewhere"));
        auto signUp = run(elsewhere.sendSignUpEmailCode(run(elsewhere.createSignUp(address))));
        ASSERT_TRUE(run(elsewhere.verifySignUpEmailCode(signUp, codeMailedTo(address))).isComplete());
        const auto token = run(elsewhere.sessionToken());
        ASSERT_TRUE(token);
        HttpRequest save;
        save.method = "PUT";
        save.url = service.appendingPath("/v1/vocabulary");
        save.headers = {{"Authorization", "Bearer " + *token}, {"Content-Type", "application/json"}};
        save.body = nlohmann::json{{"revision", 0}, {"terms", terms}}.dump();
        const auto saved = run(transport->send(std::move(save)));
        ASSERT_EQ(saved.status, 200) << saved.body;
    }

    // One request to the accessibility script about the program (see atspi_user.py); its status.
    static int accessible(const std::string& request, const std::string& name, const std::string& role = {}) {
        return runCommand("/usr/bin/python3 " + quoted(OVRIN_ATSPI_USER) + " ovrin " + request + " " + quoted(name) +
                          (role.empty() ? "" : " " + quoted(role)) + " 2>/dev/null");
    }
    static bool onScreen(const std::string& name, const std::string& role = {}, std::chrono::milliseconds limit = 15s) {
        return waitUntil([&] { return accessible("find", name, role) == 0; }, limit, 250ms);
    }
    // Pressed as soon as it can be: a button that is off offers no action.
    static bool press(const std::string& name, const std::string& role = "push button") {
        return waitUntil([&] { return accessible("press", name, role) == 0; }, 15s, 250ms);
    }
    // A page of the window, from the sidebar, whose entries read as check boxes.
    static bool select(const std::string& page) { return press(page, "check box"); }
    // What a screen reader finds in the window now, for a failure's message.
    static std::string screen() {
        return "\n--- on screen:\n" +
            test::commandOutput("/usr/bin/python3 " + quoted(OVRIN_ATSPI_USER) + " ovrin names 2>&1");
    }

    // Types into the program's field named `name` from the keyboard, the window in front.
    static bool typeInto(const std::string& name, const std::string& text) {
        if (runCommand("xdotool search --name '^Ovrin$' windowactivate --sync > /dev/null 2>&1") != 0) return false;
        if (!waitUntil([&] { return accessible("focus", name, "text") == 0; }, 10s, 250ms)) return false;
        std::this_thread::sleep_for(300ms);
        return runCommand("xdotool type --delay 40 " + quoted(text)) == 0;
    }

    std::filesystem::path folder;
    std::unique_ptr<test::VocabularyServerProcess> server;
    Url service = *Url::parse("http://127.0.0.1");
    std::unique_ptr<PrivateKeyring> keyring;
    std::filesystem::path program;
    std::unique_ptr<test::OvrinOnDesktop> ovrin;
    platform::QtExecutor executor;
    std::shared_ptr<platform::QtHttpTransport> transport = std::make_shared<platform::QtHttpTransport>();
};

TEST_F(AccountSignIn, AMailedCodeSignsInSyncsTheVocabularySurvivesARestartAndSigningOutStopsDictation) {
    const std::string address = "e2e.reader@example.com";
    accountWithVocabulary(address, {"Quillmere"});
    ASSERT_FALSE(HasFatalFailure());
    ovrin = std::make_unique<test::OvrinOnDesktop>(*Desktop::desktop, folder / "desktop", program);
    ASSERT_TRUE(onScreen("Your voice, in your words")) << "the dictation page does not invite a sign-in" << screen();

    // The address, then the code from the newest mail.
    ASSERT_TRUE(select("Account")) << screen();
    const auto mailBefore = mailFiles().size();
    ASSERT_TRUE(typeInto("Email address", address)) << screen();
    ASSERT_TRUE(press("Continue with email")) << screen() << ovrin->log();
    ASSERT_TRUE(waitUntil([&] { return mailFiles().size() > mailBefore; }, 15s)) << "no code was mailed" << screen();
    const auto code = codeMailedTo(address);
    ASSERT_EQ(code.size(), 6u);
    ASSERT_TRUE(typeInto("Verification code", code)) << screen();
    ASSERT_TRUE(press("Verify and continue")) << screen();
    ASSERT_TRUE(onScreen("Signed in as " + address)) << screen() << ovrin->log();

    // The session went to the keyring, not to a file.
    const auto kept = platform::SecretServiceSessionStore().load(service.text());
    ASSERT_TRUE(kept) << "the keyring holds no session for " << service.text();
    EXPECT_EQ(kept->email, address);
    EXPECT_FALSE(std::filesystem::exists(folder / "desktop" / "state" / "ovrin" / "account-session.json"));

    // The account's vocabulary, as the service keeps it.
    ASSERT_TRUE(select("Vocabulary")) << screen();
    EXPECT_TRUE(onScreen("Remove Quillmere", "push button", 20s))
        << "the account's term is not in the vocabulary" << screen() << ovrin->log();

    // Quit and start again: signed in at once, without a code.
    const auto mailAfterSignIn = mailFiles().size();
    ASSERT_TRUE(ovrin->quitProgram()) << "the program did not quit on SIGTERM" << ovrin->log();
    ovrin->startProgram();
    ASSERT_TRUE(select("Account")) << screen();
    ASSERT_TRUE(onScreen("Signed in as " + address)) << "the session was not kept" << screen() << ovrin->log();
    EXPECT_EQ(mailFiles().size(), mailAfterSignIn);

    // Sign out: the form is back, and the keyring forgot the session.
    ASSERT_TRUE(press("Sign out")) << screen();
    ASSERT_TRUE(onScreen("Continue with email", "push button")) << screen() << ovrin->log();
    EXPECT_EQ(accessible("find", "Signed in as " + address), 1);
    EXPECT_TRUE(waitUntil([&] { return !platform::SecretServiceSessionStore().load(service.text()); }, 5s))
        << "the keyring still holds the session";
    HttpRequest session;
    session.method = "GET";
    session.url = service.appendingPath("/v1/session");
    session.headers = {{"Authorization", "Bearer " + kept->secret}};
    EXPECT_EQ(run(transport->send(std::move(session))).status, 401) << "the service still knows the session";
    ASSERT_TRUE(select("Dictation")) << screen();
    EXPECT_TRUE(onScreen("Your voice, in your words")) << screen();

    // Holding the key now asks for a sign-in, and nothing is heard or typed.
    ASSERT_TRUE(ovrin->focusField("Note: "));
    ASSERT_EQ(runCommand("xdotool keydown Alt_R"), 0);
    const bool asked =
        runCommand("timeout 10 xdotool search --sync --onlyvisible --name '^Sign in to dictate' > /dev/null") == 0;
    const bool heard =
        waitUntil([] { return !Desktop::desktop->sound->pactlOutput("list short source-outputs").empty(); }, 2s);
    runCommand("xdotool keyup Alt_R");
    EXPECT_TRUE(asked) << "no sign-in request came up" << ovrin->log();
    EXPECT_FALSE(heard) << "the microphone opened without an account";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(ovrin->fieldText(), "Note: ");
}

}  // namespace
}  // namespace ovrin
