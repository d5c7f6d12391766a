// The real ovrin-server program: how it starts, refuses to start, logs, serves HTTPS and stops.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RawClient.h"
#include "ServerTestSupport.h"
#include "server/OpenFileLimit.h"

namespace ovrin::server {
namespace {

using testing::getVocabulary;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::putVocabulary;
using testing::RawClient;
using testing::Reply;
using testing::saveBody;
using testing::readFile;
using testing::send;
using testing::ServerProcess;
using testing::TempDir;

// The only token in the fixture's token file. Tests check that it never appears in the log.
constexpr const char* aliceToken = "alice-0c6e2b9d41f7a853";

class ProgramTest : public ::testing::Test {
protected:
    // Port 0 makes the program choose a free port, which awaitListening reads back. The extra
    // arguments are placed after the base ones.
    std::vector<std::string> arguments(std::vector<std::string> extra = {}) const {
        std::vector<std::string> all{"--listen", "127.0.0.1:0", "--data", data.string(), "--tokens", tokens.string()};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
    std::string errors() const { return readFile(stderrFile); }

    TempDir dir;
    // The data path sits in a "data" subfolder that the fixture never creates.
    std::filesystem::path data = dir.path() / "data" / "vocabulary.sqlite3";
    std::filesystem::path tokens = dir.write("tokens", std::string("# test accounts\n") + aliceToken + " alice\n");
    std::filesystem::path stderrFile = dir.path() / "stderr.log";
};

// Both runs use the same data file, so the SIGINT run sees the revision that the SIGTERM run
// saved.
TEST_F(ProgramTest, ServesOnTheAnnouncedPortKeepsItsDataAndStopsCleanlyOnEachStopSignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        ServerProcess process(arguments(), {}, stderrFile);
        const int port = process.awaitListening();
        ASSERT_GT(port, 0);
        httplib::Client client("127.0.0.1", port);

        EXPECT_EQ(send(client, "GET", "/health").status, 200);
        const Reply loaded = getVocabulary(client, aliceToken);
        ASSERT_EQ(loaded.status, 200);
        // The revision that was read is sent back as the base of the save.
        const auto revision = loaded.json()["revision"].get<std::int64_t>();
        EXPECT_EQ(revision, signal == SIGTERM ? 0 : 1) << "the first run's save is kept";
        EXPECT_EQ(putVocabulary(client, aliceToken, saveBody(revision, {"NASA"})).status, 200);
        EXPECT_EQ(getVocabulary(client, "wrong-token-77e1").status, 401);

        // Zero means a normal exit; a death by signal would show as a negative number.
        EXPECT_EQ(process.stop(signal), 0);
        // awaitListening has already taken the listening line, so standard output must now be at
        // its end.
        EXPECT_EQ(process.readLine(), std::nullopt) << "only one line goes to standard output";
        const std::string log = errors();
        EXPECT_THAT(log, HasSubstr("GET /health 200 "));
        EXPECT_THAT(log, HasSubstr("PUT /v1/vocabulary 200 "));
        EXPECT_THAT(log, HasSubstr("GET /v1/vocabulary 401 "));
        EXPECT_THAT(log, HasSubstr("stopped"));
        EXPECT_THAT(log, Not(HasSubstr(aliceToken)));
        EXPECT_THAT(log, Not(HasSubstr("wrong-token")));
    }
}

// Each row starts the program in its own TempDir, so there is no data file unless the row writes
// one. Every row must end with exit code 2 before any listening line is printed, with the row's
// message on standard error.
TEST_F(ProgramTest, RefusesToStartWhenItCannotServeSafely) {
    struct Row {
        const char* name;
        std::vector<std::string> extra;
        std::string tokenFile;  // replaces the good one when not empty
        std::string dataFile;   // written to the data path when not empty
        std::string message;
    };
    const std::vector<Row> rows = {
        {"a non-loopback address without a certificate", {"--listen", "0.0.0.0:0"}, "", "", "without TLS"},
        {"a certificate without a key",
         {"--cert", (dir.path() / "server.crt").string()},
         "",
         "",
         "--cert and --key go together"},
        {"an unreadable certificate",
         {"--cert", (dir.path() / "missing.crt").string(), "--key", (dir.path() / "missing.key").string()},
         "",
         "",
         "cannot use the certificate"},
        {"a malformed token file", {}, "alice-token alice extra\n", "", ":1: expected `TOKEN ACCOUNT`"},
        {"a token file without tokens", {}, "# nobody yet\n", "", "no token is listed"},
        {"a data file that is not a database", {}, "", std::string(4096, 'Z'), "cannot use the database"},
        {"an unknown option", {"--port", "8787"}, "", "", "unknown option \"--port\""},
        {"a malformed address", {"--listen", "8787"}, "", "", "--listen expects HOST:PORT"},
        {"a relay without a sender", {"--smtp", "smtp://127.0.0.1:25"}, "", "", "--smtp needs --mail-from"},
        {"a relay that is not SMTP",
         {"--smtp", "http://127.0.0.1:25", "--mail-from", "codes@ovrin.test"},
         "",
         "",
         "--smtp expects smtp://HOST[:PORT]"},
        {"a relay and a mail folder",
         {"--smtp", "smtp://127.0.0.1:25", "--mail-from", "a@b.c", "--mail-folder", "/tmp"},
         "",
         "",
         "exclude each other"},
        {"a relay user without a password",
         {"--smtp", "smtp://127.0.0.1:25", "--mail-from", "a@b.c", "--smtp-user", "u"},
         "",
         "",
         "go together"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir own;
        // An empty tokenFile falls back to the fixture's good token file.
        const auto tokenFile = row.tokenFile.empty() ? tokens : own.write("tokens", row.tokenFile);
        auto dataFile = own.path() / "vocabulary.sqlite3";
        if (!row.dataFile.empty()) {
            own.write("vocabulary.sqlite3", row.dataFile);
        }
        std::vector<std::string> all{"--listen",        "127.0.0.1:0", "--data",
                                     dataFile.string(), "--tokens",    tokenFile.string()};
        all.insert(all.end(), row.extra.begin(), row.extra.end());
        ServerProcess process(all, {}, stderrFile);
        EXPECT_EQ(process.readLine(), std::nullopt);
        EXPECT_EQ(process.wait(), 2);
        // stderrFile is shared across rows, but each start reopens it with "w". errors() therefore
        // holds only this row's output.
        EXPECT_THAT(errors(), HasSubstr(row.message));
    }
}

// Without --data and --tokens, the tokens are read from XDG_CONFIG_HOME/ovrin/server-tokens and
// the database is expected under XDG_DATA_HOME/ovrin.
TEST_F(ProgramTest, KeepsItsFilesInTheXdgDirectoriesByDefault) {
    const auto config = dir.path() / "config";
    const auto share = dir.path() / "share";
    std::filesystem::create_directories(config / "ovrin");
    std::filesystem::copy_file(tokens, config / "ovrin" / "server-tokens");
    ServerProcess process({"--listen", "127.0.0.1:0"},
                          {{"XDG_CONFIG_HOME", config.string()}, {"XDG_DATA_HOME", share.string()}}, stderrFile);
    const int port = process.awaitListening();
    httplib::Client client("127.0.0.1", port);
    EXPECT_EQ(putVocabulary(client, aliceToken, saveBody(0, {"NASA"})).status, 200);
    EXPECT_EQ(process.stop(SIGTERM), 0);

    EXPECT_TRUE(std::filesystem::exists(share / "ovrin" / "vocabulary.sqlite3"));
    struct stat info {};
    ASSERT_EQ(stat((share / "ovrin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the data folder is the owner's alone";
}

TEST_F(ProgramTest, ServesHttpsWithTheGivenCertificate) {
    const TlsFiles tls = testing::writeSelfSignedCertificate(dir.path());
    ServerProcess process(arguments({"--cert", tls.certificate.string(), "--key", tls.key.string()}), {}, stderrFile);
    const int port = process.awaitListening();

    // The self-signed certificate is the only trusted CA, and verification is on. The request
    // succeeds only if the server presents that certificate for 127.0.0.1.
    httplib::Client client("https://127.0.0.1:" + std::to_string(port));
    client.set_ca_cert_path(tls.certificate.c_str());
    client.enable_server_certificate_verification(true);
    const Reply health = send(client, "GET", "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.json(), (nlohmann::json{{"status", "ok"}, {"service", "ovrin-api"}}));
    EXPECT_EQ(getVocabulary(client, aliceToken).status, 200);

    httplib::Client plain("127.0.0.1", port);
    // A status of 0 (no response) also passes, since only a 200 is ruled out.
    EXPECT_NE(send(plain, "GET", "/health").status, 200) << "plain HTTP must not be answered on the TLS port";
    EXPECT_EQ(process.stop(SIGTERM), 0);
    EXPECT_THAT(errors(), HasSubstr("serving HTTPS"));
}

TEST_F(ProgramTest, CreatesItsDatabaseForItsOwnerOnly) {
    ServerProcess process(arguments(), {}, stderrFile);
    httplib::Client client("127.0.0.1", process.awaitListening());
    ASSERT_EQ(putVocabulary(client, aliceToken, saveBody(0, {"NASA"})).status, 200);
    // The -wal and -shm companions must exist after one save, and all three files must have mode
    // 0600.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        struct stat info {};
        ASSERT_EQ(stat((data.string() + suffix).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(process.stop(SIGTERM), 0);
}

TEST_F(ProgramTest, WritesTheRequestLogToARotatedFileOnlyWhenAsked) {
    const auto log = dir.path() / "requests.log";
    // With a 4096-byte limit, 800 logged requests fill more than four files. The checks below
    // require exactly three rotated files beside the live one, none over the limit.
    ServerProcess process(arguments({"--log-file", log.string(), "--log-file-size", "4096"}), {}, stderrFile);
    httplib::Client client("127.0.0.1", process.awaitListening());
    for (int i = 0; i < 800; ++i) {
        ASSERT_EQ(send(client, "GET", "/health").status, 200);
    }
    EXPECT_EQ(process.stop(SIGTERM), 0);

    for (const char* name : {"requests.log", "requests.log.1", "requests.log.2", "requests.log.3"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(dir.path() / name));
        EXPECT_LE(std::filesystem::file_size(dir.path() / name), 4096u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "requests.log.4"));
    EXPECT_THAT(readFile(log), HasSubstr("GET /health 200 "));
    EXPECT_THAT(readFile(log), HasSubstr("stopped"));
    // When --log-file is given, request lines must not also go to standard error.
    EXPECT_THAT(errors(), Not(HasSubstr("GET /health")));
}

TEST_F(ProgramTest, ServesABurstOfAThousandConnections) {
    // This process holds the other end of every connection.
    ASSERT_GT(raiseOpenFileLimit(), 2100u);
    ServerProcess process(arguments(), {}, stderrFile);
    const int port = process.awaitListening();
    constexpr int burst = 1000;
    std::vector<std::unique_ptr<RawClient>> clients;
    // From ten clients: one alone may hold only 256 connections.
    for (int i = 0; i < burst; ++i) {
        const std::string from = "127.0.0." + std::to_string(1 + i % 10);
        clients.push_back(std::make_unique<RawClient>(port, from.c_str()));
    }
    // Every connection is opened and every request sent before any reply is read, so all 1000 are
    // held open at the same time.
    for (auto& client : clients) {
        client->send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    int answered = 0;
    for (auto& client : clients) {
        // Each wait is up to 20 s. Replies for later clients can arrive while earlier ones are
        // being read, because they buffer in the kernel.
        const auto reply = client->receive(std::chrono::seconds(20));
        answered += reply && reply->status == 200 ? 1 : 0;
    }
    EXPECT_EQ(answered, burst);
    // All client sockets are closed before the stop signal, so shutdown does not wait on open
    // connections.
    clients.clear();
    EXPECT_EQ(process.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace ovrin::server
