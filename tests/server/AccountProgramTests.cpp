// Accounts opened with an emailed code, through the real ovrin-server program: sign-up and
// sign-in by mail (an SMTP relay, or a folder of message files), codes that are wrong, too old or
// tried too often, rate limits, sessions and their tokens, and what the log never holds.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ServerTestSupport.h"

namespace ovrin::server {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Reply;
using testing::saveBody;
using testing::readFile;
using testing::send;
using testing::ServerProcess;
using testing::TempDir;
using namespace std::chrono_literals;

// Written into the fixture's tokens file as the token of the account named alice, so tests can
// reach that account's vocabulary without signing in.
constexpr const char* aliceToken = "alice-0c6e2b9d41f7a853";

// The messages in a folder, oldest first; hidden files (those still being written) left out.
std::vector<std::filesystem::path> messagesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> messages;
    std::error_code error;
    // The error_code overload yields no entries instead of throwing when the folder does not exist
    // yet, as before the first message is written.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto name = entry.path().filename().string();
        if (!name.starts_with(".") && entry.path().extension() == ".eml") {
            messages.push_back(entry.path());
        }
    }
    // Sorted by path, so the index awaitCode reads counts the same files in the same order on
    // every poll.
    std::sort(messages.begin(), messages.end());
    return messages;
}

// The local SMTP relay of a test: accepts every message and saves it in a folder.
class SmtpSink {
public:
    explicit SmtpSink(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        // The child's stdout is sent into this pipe, and its first line is read back as the
        // relay's port.
        int ends[2];
        if (pipe(ends) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            // Runs the sink script on the folder; _exit in the next line is reached only if exec
            // failed, and it skips the test process's exit handlers in the child.
            execl("/usr/bin/python3", "python3", OVRIN_SMTP_SINK, folder.c_str(), nullptr);
            _exit(127);
        }
        // The parent closes its write end so that read sees end of file if the child exits without
        // printing a port, instead of blocking.
        close(ends[1]);
        std::string text;
        char c = 0;
        // Reads one byte at a time up to the first newline; an empty result becomes port -1, and
        // any other text goes through std::stoi.
        while (read(ends[0], &c, 1) == 1 && c != '\n') {
            text += c;
        }
        close(ends[0]);
        port_ = text.empty() ? -1 : std::stoi(text);
    }
    // Ends the sink with SIGTERM and reaps it, so its port is closed once the object goes out of
    // scope.
    ~SmtpSink() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // -1 when it did not start (is python3-aiosmtpd installed?).
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = -1;
};

struct Session {
    // The session secret, sent as a Bearer header to the /v1/session endpoints and exchanged there
    // for vocabulary tokens.
    std::string secret;
    std::string accountID;
};

// A client of one running server, with the mail folder its codes arrive in.
class AccountClient {
public:
    AccountClient(int port, std::filesystem::path mail) : http_("127.0.0.1", port), mail_(std::move(mail)) {}

    // A null body is sent as an empty string. The Authorization header is added only when a secret
    // is given.
    Reply post(const std::string& path, const nlohmann::json& body = nullptr, const std::string& secret = {}) {
        std::map<std::string, std::string> headers{{"Content-Type", "application/json"}};
        if (!secret.empty()) {
            headers.emplace("Authorization", "Bearer " + secret);
        }
        return send(http_, "POST", path, headers, body.is_null() ? "" : body.dump());
    }
    // Sends no body and no Content-Type, as the session's GET and DELETE need neither.
    Reply withSecret(const std::string& method, const std::string& path, const std::string& secret) {
        return send(http_, method, path, {{"Authorization", "Bearer " + secret}});
    }
    Reply vocabulary(const std::string& token) { return testing::getVocabulary(http_, token); }
    Reply save(const std::string& token, std::int64_t revision, const std::vector<std::string>& terms) {
        return testing::putVocabulary(http_, token, saveBody(revision, terms));
    }

    // The code of the message that arrives after `before` messages, and the address it went to.
    std::pair<std::string, std::string> awaitCode(std::size_t before) {
        // Six digits after the phrase give the code, and the bracketed address after a line break
        // gives the recipient.
        static const std::regex code(R"(sign-in code is ([0-9]{6})\.)");
        static const std::regex to(R"(\nTo: <([^>]+)>)");
        // Polls every 20 ms for up to 10 s, about 500 looks at the folder.
        for (auto waited = 0ms; waited < 10s; waited += 20ms) {
            const auto messages = messagesIn(mail_);
            // Takes the message at index `before`, so awaitCode(1) waits for a second message and
            // reads it even if a third has also arrived.
            if (messages.size() > before) {
                const std::string text = readFile(messages[before]);
                std::smatch codeMatch;
                std::smatch toMatch;
                // EXPECT rather than ASSERT because the function returns a value; on a mismatch
                // the unmatched groups give empty strings.
                EXPECT_TRUE(std::regex_search(text, codeMatch, code)) << text;
                EXPECT_TRUE(std::regex_search(text, toMatch, to)) << text;
                return {codeMatch[1], toMatch[1]};
            }
            std::this_thread::sleep_for(20ms);
        }
        // On timeout it returns an empty code and address, so the verify that follows fails on its
        // own.
        ADD_FAILURE() << "no message arrived";
        return {};
    }
    std::size_t messageCount() const { return messagesIn(mail_).size(); }

    // Sign-in when the address has an account, else sign-up, as the desktop client goes about it.
    Session signIn(const std::string& email) {
        // Counted before the request, so the code this call causes is the message at index
        // `before`.
        const std::size_t before = messageCount();
        Reply started = post("/v1/sign-ins", {{"email", email}});
        std::string path;
        // A 404 with form_identifier_not_found means the address has no account. Sign-up then
        // needs an explicit /code request, whereas the sign-in branch asks for none.
        if (started.status == 404) {
            EXPECT_EQ(started.json()["code"], "form_identifier_not_found");
            started = post("/v1/sign-ups", {{"email", email}});
            EXPECT_EQ(started.status, 200) << started.body;
            path = "/v1/sign-ups/" + started.json()["id"].get<std::string>();
            EXPECT_EQ(post(path + "/code").status, 200);
        } else {
            EXPECT_EQ(started.status, 200) << started.body;
            path = "/v1/sign-ins/" + started.json()["id"].get<std::string>();
        }
        const auto [code, to] = awaitCode(before);
        const Reply verified = post(path + "/verify", {{"code", code}});
        EXPECT_EQ(verified.status, 200) << verified.body;
        // A failed verify returns an empty Session, so later token calls fail rather than use
        // stale values.
        if (verified.status != 200) {
            return {};
        }
        const auto session = verified.json()["session"];
        return {session["secret"], session["accountID"]};
    }
    std::string token(const Session& session) {
        // Exchanges the session secret for a vocabulary token; an empty string comes back on any
        // other status than 200.
        const Reply issued = post("/v1/session/tokens", nullptr, session.secret);
        EXPECT_EQ(issued.status, 200) << issued.body;
        return issued.status == 200 ? issued.json()["token"].get<std::string>() : std::string();
    }

private:
    httplib::Client http_;
    std::filesystem::path mail_;
};

class AccountProgramTest : public ::testing::Test {
protected:
    std::vector<std::string> arguments(std::vector<std::string> extra) const {
        // Port 0 lets the system choose a free port, which awaitListening reports. Extra options
        // go after these defaults.
        std::vector<std::string> all{"--listen", "127.0.0.1:0", "--data", data.string(), "--tokens", tokens.string()};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
    std::vector<std::string> mailFolder(std::vector<std::string> extra = {}) const {
        // Puts the mail-folder option ahead of the caller's extra options.
        extra.insert(extra.begin(), {"--mail-folder", mail.string()});
        return arguments(extra);
    }
    std::string log() const { return readFile(stderrFile); }
    // Everything secret that went over the wire: none of it may reach the log.
    void expectLogHoldsNoneOf(const std::set<std::string>& secrets) const {
        const std::string text = log();
        // Each secret is a separate substring check, so a failure names the value that leaked.
        for (const auto& secret : secrets) {
            EXPECT_THAT(text, Not(HasSubstr(secret)));
        }
    }

    TempDir dir;
    // Only a path: the server creates the database file. The upgrade test creates it first
    // instead.
    std::filesystem::path data = dir.path() / "vocabulary.sqlite3";
    // A line mapping aliceToken to the account alice.
    std::filesystem::path tokens = dir.write("tokens", std::string(aliceToken) + " alice\n");
    std::filesystem::path mail = dir.path() / "mail";
    // The server's stderr goes here and is read back by log().
    std::filesystem::path stderrFile = dir.path() / "stderr.log";
};

TEST_F(AccountProgramTest, SignsUpANewAddressAndSignsInAKnownOneThroughEitherWayOfMailing) {
    // Runs once with a folder of message files and once through the SMTP sink; both must behave
    // alike.
    for (const bool throughRelay : {false, true}) {
        SCOPED_TRACE(throughRelay ? "SMTP relay" : "mail folder");
        // Each mode gets its own folder and database, so message indexes start at 0 and no account
        // survives from the first pass.
        TempDir own;
        const auto folder = own.path() / "mail";
        std::optional<SmtpSink> sink;
        std::vector<std::string> extra;
        if (throughRelay) {
            // The sink is started before the server, which is given its port; an ASSERT here ends
            // the whole test, not only this pass.
            sink.emplace(folder);
            ASSERT_GT(sink->port(), 0) << "the SMTP sink did not start";
            extra = {"--smtp", "smtp://127.0.0.1:" + std::to_string(sink->port()), "--mail-from", "codes@ovrin.test"};
        } else {
            extra = {"--mail-folder", folder.string()};
        }
        // Points --data at this pass's own database, after the fixture's default.
        extra.insert(extra.end(), {"--data", (own.path() / "data.sqlite3").string()});
        ServerProcess process(arguments(extra), {}, stderrFile);
        AccountClient client(process.awaitListening(), folder);
        std::set<std::string> secrets;

        const Reply unknown = client.post("/v1/sign-ins", {{"email", "jo@example.com"}});
        EXPECT_EQ(unknown.status, 404);
        EXPECT_EQ(unknown.json()["code"], "form_identifier_not_found");

        const Reply signUp = client.post("/v1/sign-ups", {{"email", " Jo@Example.COM\n"}});
        ASSERT_EQ(signUp.status, 200);
        EXPECT_EQ(signUp.json()["status"], "missing_requirements");
        EXPECT_EQ(signUp.json()["email"], "Jo@example.com");
        const std::string signUpId = signUp.json()["id"];
        EXPECT_THAT(signUpId, ::testing::StartsWith("sua_"));
        // A sign-up sends no code until /code is asked for; that first message is index 0.
        EXPECT_EQ(client.post("/v1/sign-ups/" + signUpId + "/code").status, 200);
        const auto [code, to] = client.awaitCode(0);
        EXPECT_EQ(to, "Jo@example.com");
        const Reply created = client.post("/v1/sign-ups/" + signUpId + "/verify", {{"code", code}});
        ASSERT_EQ(created.status, 200) << created.body;
        EXPECT_EQ(created.json()["status"], "complete");
        const auto session = created.json()["session"];
        EXPECT_THAT(session["id"].get<std::string>(), ::testing::StartsWith("ses_"));
        EXPECT_EQ(session["email"], "Jo@example.com");
        const std::string secret = session["secret"];
        // Every id, code and secret seen goes into this set, which is checked against the log
        // after the server stops.
        secrets.insert({signUpId, code, secret});

        // nullptr sends no body: the token comes from the Bearer secret alone.
        const Reply token = client.post("/v1/session/tokens", nullptr, secret);
        ASSERT_EQ(token.status, 200);
        // An ISO 8601 UTC time with milliseconds, e.g. 2030-01-02T03:04:05.678Z.
        EXPECT_THAT(token.json()["expiresAt"].get<std::string>(),
                    ::testing::MatchesRegex(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\.[0-9]{3}Z)"));
        const std::string firstToken = token.json()["token"];
        secrets.insert(firstToken);
        // A session secret is not a vocabulary token, so the vocabulary refuses it.
        EXPECT_EQ(client.vocabulary(secret).status, 401) << "the session secret does not open the vocabulary";
        ASSERT_EQ(client.save(firstToken, 0, {"NASA"}).status, 200);

        // Signing in again, with the address written differently, opens the same account.
        const Reply signIn = client.post("/v1/sign-ins", {{"email", "JO@example.com"}});
        ASSERT_EQ(signIn.status, 200) << signIn.body;
        EXPECT_EQ(signIn.json()["status"], "needs_code");
        const std::string signInId = signIn.json()["id"];
        // One message already came for the sign-up, so this sign-in's code is index 1.
        const auto [secondCode, secondTo] = client.awaitCode(1);
        EXPECT_EQ(secondTo, "Jo@example.com");
        const Reply signedIn = client.post("/v1/sign-ins/" + signInId + "/verify", {{"code", secondCode}});
        ASSERT_EQ(signedIn.status, 200) << signedIn.body;
        EXPECT_EQ(signedIn.json()["session"]["accountID"], session["accountID"]);
        const Session second{signedIn.json()["session"]["secret"], signedIn.json()["session"]["accountID"]};
        const std::string secondToken = client.token(second);
        secrets.insert({signInId, secondCode, second.secret, secondToken});
        // The term saved with the first session's token is read with the second session's token,
        // which shows both sessions reach one vocabulary.
        EXPECT_EQ(client.vocabulary(secondToken).json()["terms"], nlohmann::json({"NASA"}));

        const Reply shown = client.withSecret("GET", "/v1/session", second.secret);
        ASSERT_EQ(shown.status, 200);
        // The whole reply must equal these three fields, so the session's secret is never echoed
        // back.
        EXPECT_EQ(shown.json(),
                  (nlohmann::json{{"id", signedIn.json()["session"]["id"]},
                                  {"accountID", second.accountID},
                                  {"email", "Jo@example.com"}}));
        // A SIGTERM must end the server with exit status 0 before its log is read.
        EXPECT_EQ(process.stop(SIGTERM), 0);
        expectLogHoldsNoneOf(secrets);
        // Only the folder mode writes message files here; each must be readable by its owner alone
        // (mode 0600).
        if (!throughRelay) {
            for (const auto& message : messagesIn(folder)) {
                struct stat info {};
                ASSERT_EQ(stat(message.c_str(), &info), 0);
                EXPECT_EQ(info.st_mode & 0777, 0600u) << "a message with a code is its owner's alone";
            }
        }
    }
}

TEST_F(AccountProgramTest, RefusesWrongExpiredAndOverusedCodes) {
    // A code validity of 1, so the 1200 ms sleep below outlasts a code.
    ServerProcess process(mailFolder({"--code-validity", "1"}), {}, stderrFile);
    AccountClient client(process.awaitListening(), mail);
    // Creates the account first; its sign-up code is message 0, so this attempt's first code is
    // message 1.
    client.signIn("kim@example.com");
    std::set<std::string> secrets;

    // A wrong code, then the right one too late, then a fresh one in time.
    const std::string id = client.post("/v1/sign-ins", {{"email", "kim@example.com"}}).json()["id"];
    const std::string path = "/v1/sign-ins/" + id;
    const auto [code, to] = client.awaitCode(1);
    // Picks a wrong code that cannot equal the real one: 000001 if the real code is 000000.
    const std::string wrong = code == "000000" ? "000001" : "000000";
    EXPECT_EQ(client.post(path + "/verify", {{"code", wrong}}).json()["code"], "form_code_incorrect");
    std::this_thread::sleep_for(1200ms);
    const Reply late = client.post(path + "/verify", {{"code", code}});
    EXPECT_EQ(late.status, 422);
    EXPECT_EQ(late.json()["code"], "verification_expired");
    // An expired code can be replaced on the same attempt; the new one is message 2.
    ASSERT_EQ(client.post(path + "/code").status, 200);
    const auto [fresh, freshTo] = client.awaitCode(2);
    secrets.insert({id, code, fresh});
    EXPECT_EQ(client.post(path + "/verify", {{"code", fresh}}).status, 200);
    // Once an attempt has opened a session, the same code gets 410 rather than a second session.
    const Reply reused = client.post(path + "/verify", {{"code", fresh}});
    EXPECT_EQ(reused.status, 410) << "an attempt opens one session";
    EXPECT_EQ(reused.json()["code"], "verification_expired");

    // Five wrong codes use up the attempt: the right one is refused after them.
    const std::string spent = client.post("/v1/sign-ins", {{"email", "kim@example.com"}}).json()["id"];
    const auto [right, rightTo] = client.awaitCode(3);
    secrets.insert({spent, right});
    const std::string wrongOne = right == "111111" ? "222222" : "111111";
    // Each of the five wrong tries answers 422. The sixth try is refused with 429 even with the
    // right code.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const Reply refused = client.post("/v1/sign-ins/" + spent + "/verify", {{"code", wrongOne}});
        EXPECT_EQ(refused.status, 422) << attempt;
        EXPECT_EQ(refused.json()["code"], "form_code_incorrect") << attempt;
    }
    const Reply exhausted = client.post("/v1/sign-ins/" + spent + "/verify", {{"code", right}});
    EXPECT_EQ(exhausted.status, 429);
    EXPECT_EQ(exhausted.json()["code"], "too_many_requests");
    // A spent attempt gets no new code, and its id is unknown on the sign-up routes.
    EXPECT_EQ(client.post("/v1/sign-ins/" + spent + "/code").status, 410) << "no new code for a spent attempt";
    EXPECT_EQ(client.post("/v1/sign-ups/" + spent + "/verify", {{"code", right}}).status, 410)
        << "a sign-in's id is not a sign-up's";
    EXPECT_EQ(process.stop(SIGTERM), 0);
    expectLogHoldsNoneOf(secrets);
}

TEST_F(AccountProgramTest, LimitsCodesPerAddressAndRequestsPerClient) {
    // Two codes per address and six requests per client; the trailing numbers count this client's
    // requests.
    ServerProcess process(mailFolder({"--codes-per-address", "2", "--requests-per-client", "6"}), {}, stderrFile);
    const int port = process.awaitListening();
    AccountClient client(port, mail);

    // Creating a sign-up counts as a request but sends no mail.
    const std::string id = client.post("/v1/sign-ups", {{"email", "lee@example.com"}}).json()["id"];  // 1
    EXPECT_EQ(client.post("/v1/sign-ups/" + id + "/code").status, 200);                               // 2
    EXPECT_EQ(client.post("/v1/sign-ups/" + id + "/code").status, 200);                               // 3
    // The third code for one address is refused at only the fourth request, so the per-address
    // limit trips first; the folder holds just 2 messages.
    const Reply perAddress = client.post("/v1/sign-ups/" + id + "/code");                             // 4
    EXPECT_EQ(perAddress.status, 429);
    EXPECT_EQ(perAddress.json()["code"], "too_many_requests");
    EXPECT_EQ(client.messageCount(), 2u);
    EXPECT_EQ(client.post("/v1/sign-ups", {{"email", "max@example.com"}}).status, 200);  // 5
    EXPECT_EQ(client.post("/v1/sign-ups", {{"email", "max@example.com"}}).status, 200);  // 6

    // A plain httplib client, whose reply headers can be read; this seventh request passes the
    // client limit of six.
    httplib::Client raw("127.0.0.1", port);
    const auto perClient = raw.Post("/v1/sign-ups", R"({"email": "max@example.com"})", "application/json");
    ASSERT_TRUE(perClient);
    EXPECT_EQ(perClient->status, 429);
    // The "0" prefix keeps std::stoi from throwing on a missing header: none gives 0 and fails the
    // check below, and "60" gives "060", which is 60.
    const int retryAfter = std::stoi("0" + perClient->get_header_value("Retry-After"));
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, 600);
    EXPECT_EQ(process.stop(SIGTERM), 0);
}

TEST_F(AccountProgramTest, KeepsEachAccountsVocabularyToItselfAndSignOutEndsTheSession) {
    ServerProcess process(mailFolder(), {}, stderrFile);
    AccountClient client(process.awaitListening(), mail);
    const Session ann = client.signIn("ann@example.com");
    const Session ben = client.signIn("ben@example.com");
    ASSERT_NE(ann.accountID, ben.accountID);
    const std::string annToken = client.token(ann);
    const std::string benToken = client.token(ben);

    ASSERT_EQ(client.save(annToken, 0, {"Ann's term"}).status, 200);
    // Alice's account, from the tokens file, saves beside the mail accounts.
    ASSERT_EQ(client.save(aliceToken, 0, {"Alice's term"}).status, 200);
    // Ben's list is untouched by Ann's and Alice's saves: revision 0 and no terms.
    const Reply benList = client.vocabulary(benToken);
    EXPECT_EQ(benList.json()["revision"], 0);
    EXPECT_EQ(benList.json()["terms"], nlohmann::json::array());
    // A save must name the list's current revision: 1 against Ben's 0 is refused with 409.
    EXPECT_EQ(client.save(benToken, 1, {"overwrite"}).status, 409) << "Ben's list is his own, at revision 0";
    EXPECT_EQ(client.vocabulary(annToken).json()["terms"], nlohmann::json({"Ann's term"}));

    // A second token of Ann's session, so that signing out is seen to revoke more than one token.
    const std::string secondAnnToken = client.token(ann);
    EXPECT_EQ(client.withSecret("DELETE", "/v1/session", ann.secret).status, 204);
    for (const auto& token : {annToken, secondAnnToken}) {
        EXPECT_EQ(client.vocabulary(token).status, 401) << "signing out revokes every token of the session";
    }
    // After sign-out the secret no longer issues tokens, shows the session or signs out again.
    EXPECT_EQ(client.post("/v1/session/tokens", nullptr, ann.secret).json()["code"], "unauthorized");
    EXPECT_EQ(client.withSecret("GET", "/v1/session", ann.secret).status, 401);
    EXPECT_EQ(client.withSecret("DELETE", "/v1/session", ann.secret).status, 401);
    EXPECT_EQ(client.vocabulary(benToken).status, 200) << "another session is untouched";
    EXPECT_EQ(process.stop(SIGTERM), 0);
    // Addresses as well as secrets and tokens must stay out of the log.
    expectLogHoldsNoneOf(
        {ann.secret, ben.secret, annToken, benToken, secondAnnToken, "ann@example.com", "ben@example.com"});
}

TEST_F(AccountProgramTest, AnswersUnavailableWhenTheRelayDoesNotTakeTheCode) {
    // A port that was free a moment ago: nothing listens there.
    int closedPort = 0;
    {
        // The sink is stopped when this block ends, so its port has nothing listening when the
        // server tries it.
        SmtpSink gone(dir.path() / "gone");
        closedPort = gone.port();
    }
    ServerProcess process(
        arguments({"--smtp", "smtp://127.0.0.1:" + std::to_string(closedPort), "--mail-from", "codes@ovrin.test"}), {},
        stderrFile);
    AccountClient client(process.awaitListening(), mail);
    const std::string id = client.post("/v1/sign-ups", {{"email", "pat@example.com"}}).json()["id"];
    // A relay that cannot be reached turns the code request into 503 unavailable.
    const Reply failed = client.post("/v1/sign-ups/" + id + "/code");
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(failed.json()["code"], "unavailable");
    EXPECT_EQ(process.stop(SIGTERM), 0);
    // The failure is logged with this prefix, but without the sign-up id or the address.
    EXPECT_THAT(log(), HasSubstr("mail not sent: "));
    expectLogHoldsNoneOf({id, "pat@example.com"});
}

TEST_F(AccountProgramTest, ServesNoAccountsWithoutSomewhereToSendCodes) {
    // With neither a mail folder nor a relay, the account routes answer 404 not_found.
    ServerProcess process(arguments({}), {}, stderrFile);
    httplib::Client client("127.0.0.1", process.awaitListening());
    for (const char* path : {"/v1/sign-ins", "/v1/sign-ups", "/v1/session/tokens"}) {
        const Reply reply = send(client, "POST", path, {{"Content-Type", "application/json"}}, R"({"email":"a@b.c"})");
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.json()["code"], "not_found") << path;
    }
    // Tokens from the tokens file keep working without accounts.
    EXPECT_EQ(testing::getVocabulary(client, aliceToken).status, 200);
    EXPECT_EQ(process.stop(SIGTERM), 0);
}

TEST_F(AccountProgramTest, UpgradesAVersionOneDatabaseKeepingItsVocabularies) {
    {
        // Writes a database marked user_version 1, holding a single vocabulary row for alice,
        // before any server runs on it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(data.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE vocabulary (account TEXT NOT NULL PRIMARY KEY,"
                               " revision INTEGER NOT NULL CHECK (revision >= 0), terms TEXT NOT NULL)"
                               " STRICT, WITHOUT ROWID;"
                               "INSERT INTO vocabulary VALUES ('alice', 3, '[\"NASA\",\"Jon\"]');"
                               "PRAGMA user_version = 1;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    ServerProcess process(mailFolder(), {}, stderrFile);
    AccountClient client(process.awaitListening(), mail);
    // The version-one row survives the upgrade: alice reads revision 3 and both terms.
    const Reply kept = client.vocabulary(aliceToken);
    EXPECT_EQ(kept.json()["revision"], 3);
    EXPECT_EQ(kept.json()["terms"], nlohmann::json({"NASA", "Jon"}));
    // Mail accounts work on the upgraded database.
    const Session newcomer = client.signIn("new@example.com");
    EXPECT_EQ(client.vocabulary(client.token(newcomer)).status, 200);
    // Stops the server before the file is opened again to read its version.
    EXPECT_EQ(process.stop(SIGTERM), 0);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(data.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // After the server has run, the database must be marked version 2.
    EXPECT_EQ(sqlite3_column_int(statement, 0), 2);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

}  // namespace
}  // namespace ovrin::server
