// The account client against the real ovrin-server on loopback, which writes its mail to a
// folder of the test's own: the codes are read from there as a person reads them from a mailbox.
#include "platform/account/AccountServiceClient.h"

#include "core/account/AccountLink.h"
#include "core/account/AccountServiceError.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "core/service/HttpError.h"
#include "platform/account/FileSessionStore.h"
#include "platform/async/QtExecutor.h"
#include "platform/http/QtHttpTransport.h"

#include "support/QtEventLoop.h"
#include "support/VocabularyServerProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>

using namespace ovrin;
using namespace ovrin::async;
using namespace ovrin::platform;
using namespace std::chrono_literals;

namespace {

// Each test gets its own server, mail folder and store folder. Every client from `makeClient`
// shares that store folder, so a later client finds what an earlier one saved.
class AccountServiceClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureCoreApplication(); }

    void SetUp() override {
        ASSERT_TRUE(mail.isValid() && storeFolder.isValid());
        // The token file holds only a static token. Every account used by the tests is created
        // through sign-up.
        server = std::make_unique<test::VocabularyServerProcess>(OVRIN_SERVER_BINARY, "static-token static\n",
                                                                 QStringList{"--mail-folder", mail.path()});
        ASSERT_TRUE(server->problem().empty()) << server->problem();
        service = *Url::parse(server->address());
    }

    // Each call builds a new store over the same folder. Clients therefore share a session only
    // through the file on disk.
    std::shared_ptr<FileSessionStore> store() const {
        return std::make_shared<FileSessionStore>(storeFolder.path().toStdString());
    }

    // The clock lambda reads `clockAhead` at every call, so a test can move the client's time
    // forward without waiting.
    std::shared_ptr<AccountServiceClient> makeClient() {
        return std::make_shared<AccountServiceClient>(transport, service, store(),
                                                      [this] { return std::chrono::system_clock::now() + clockAhead; });
    }

    template <typename T>
    T run(Task<T> task) {
        // The task runs on the Qt executor while the event loop spins for up to 30 s. A timeout is
        // recorded as a failure rather than ending the test.
        auto handle = spawn(executor, std::move(task));
        EXPECT_TRUE(test::spinEventLoopUntil([handle] { return handle.isDone(); }, 30s)) << "the call did not finish";
        return handle.get();
    }

    template <typename T>
    std::string refusalOf(Task<T> task) {
        try {
            run(std::move(task));
            return "no refusal";
        } catch (const AccountServiceError& error) {
            return error.code();
        }
    }

    // The code in the newest message to `address` (the files are named by the microsecond).
    std::string codeMailedTo(const std::string& address) const {
        // The names sort ascending and are then reversed, so the newest message is tried first.
        auto names = QDir(mail.path()).entryList({"*.eml"}, QDir::Files, QDir::Name);
        std::reverse(names.begin(), names.end());
        // The six digits of the code are captured in group 1.
        const std::regex code("Your Ovrin sign-in code is ([0-9]{6})\\.");
        for (const auto& name : names) {
            QFile file(QDir(mail.path()).filePath(name));
            // A message that cannot be opened is skipped rather than failing the search.
            if (!file.open(QIODevice::ReadOnly)) continue;
            const auto message = file.readAll().toStdString();
            std::smatch found;
            // The message must carry both the exact `To: <address>` header and the code sentence.
            // A code sent to another address is never taken.
            if (message.find("To: <" + address + ">") != std::string::npos && std::regex_search(message, found, code))
                return found[1];
        }
        // With no matching mail, the failure is recorded and an empty code is returned, so the
        // following verification is refused.
        ADD_FAILURE() << "no code was mailed to " << address;
        return {};
    }

    void signUp(AccountServiceClient& client, const std::string& address) {
        // The three steps must run in order. Sending the code returns an updated attempt, which
        // replaces the one created.
        auto signUp = run(client.createSignUp(address));
        signUp = run(client.sendSignUpEmailCode(signUp));
        const auto done = run(client.verifySignUpEmailCode(signUp, codeMailedTo(address)));
        EXPECT_TRUE(done.isComplete()) << done.status;
    }

    void signIn(AccountServiceClient& client, const std::string& address) {
        const auto signIn = run(client.startEmailCodeSignIn(address));
        const auto done = run(client.verifySignInCode(signIn, codeMailedTo(address)));
        EXPECT_TRUE(done.isComplete()) << done.status;
    }

    // Sends a raw bearer request that bypasses the client. It shows which credentials the server
    // itself accepts.
    HttpResponse call(std::string method, const std::string& path, const std::string& credential) {
        HttpRequest request;
        request.method = std::move(method);
        request.url = service.appendingPath(path);
        request.headers = {{"Authorization", "Bearer " + credential}};
        return run(transport->send(std::move(request)));
    }

    std::filesystem::path storeFile() const { return FileSessionStore(storeFolder.path().toStdString()).file(); }

    QTemporaryDir mail;
    QTemporaryDir storeFolder;
    std::unique_ptr<test::VocabularyServerProcess> server;
    Url service = *Url::parse("http://127.0.0.1");
    std::chrono::seconds clockAhead{0};
    QtExecutor executor;
    std::shared_ptr<QtHttpTransport> transport = std::make_shared<QtHttpTransport>();
};

// What the listeners were told: events from the stream, notices from observe().
struct Heard {
    // The stream is never read here, so what it holds is what it was told.
    explicit Heard(AccountServiceClient& client)
        : events(client.events()), before(events->size()),
          subscription(client.observe([this](const auto&) { ++notices; })) {}

    // Counts events by the channel's growth since construction, which is why nothing may read the
    // channel.
    std::size_t eventsSoFar() const { return events->size() - before; }

    std::shared_ptr<Channel<AuthenticationEvent>> events;
    // The channel's size when the listener was made.
    std::size_t before;
    int notices = 0;
    // The observer lambda captures `this`, so a Heard stays where it was constructed.
    AccountSessionClient::Changes::Subscription subscription;
};

TEST_F(AccountServiceClientTest, ASignUpOpensASessionWhoseTokenOpensTheVocabulary) {
    const auto client = makeClient();
    Heard heard(*client);
    // Before sign-up, the unknown address is refused with this code, and no session opens.
    EXPECT_EQ(refusalOf(client->startEmailCodeSignIn("new@example.com")), "form_identifier_not_found");
    EXPECT_FALSE(client->signedIn());

    signUp(*client, "new@example.com");

    EXPECT_TRUE(client->signedIn());
    EXPECT_EQ(client->currentEmail(), "new@example.com");
    EXPECT_TRUE(client->currentSessionID()->starts_with("ses_"));
    // A completed sign-up produces exactly one event and one notice.
    EXPECT_EQ(heard.eventsSoFar(), 1u);
    EXPECT_EQ(heard.notices, 1);
    // The store holds the same session, keyed by the service URL's text.
    EXPECT_EQ(FileSessionStore(storeFolder.path().toStdString()).load(service.text())->id, client->currentSessionID());

    // Through the token provider the dictation controller uses.
    const auto token = run(AccountLink::makeTokenProvider(client)());
    EXPECT_EQ(call("GET", "/v1/vocabulary", token).status, 200);
    const auto kept = FileSessionStore(storeFolder.path().toStdString()).load(service.text());
    // The kept secret is refused as a bearer token with 401. Only tokens obtained from the session
    // open the vocabulary.
    EXPECT_EQ(call("GET", "/v1/vocabulary", kept->secret).status, 401) << "the secret is not a token";
}

TEST_F(AccountServiceClientTest, AKnownAddressSignsInAndAWrongCodeIsRefusedByItsCode) {
    signUp(*makeClient(), "known@example.com");
    // Removing the file ensures the next client starts with no kept session.
    std::filesystem::remove(storeFile());

    const auto client = makeClient();
    const auto signIn = run(client->startEmailCodeSignIn("known@example.com"));
    EXPECT_EQ(signIn.status, "needs_code");
    const auto right = codeMailedTo("known@example.com");
    // The wrong code changes only the first digit: 482913 becomes 082913, and 012345 becomes
    // 112345.
    const auto wrong = std::string(right[0] == '0' ? "1" : "0") + right.substr(1);
    EXPECT_EQ(refusalOf(client->verifySignInCode(signIn, wrong)), "form_code_incorrect");
    // A refused code leaves the client signed out.
    EXPECT_FALSE(client->signedIn());

    const auto done = run(client->verifySignInCode(signIn, right));
    EXPECT_TRUE(done.isComplete());
    EXPECT_TRUE(client->signedIn());
    EXPECT_EQ(client->currentEmail(), "known@example.com");
}

TEST_F(AccountServiceClientTest, TokensAreKeptUntilShortlyBeforeTheyExpire) {
    const auto client = makeClient();
    signUp(*client, "tokens@example.com");
    const auto first = run(client->sessionToken());
    ASSERT_TRUE(first);
    // A second request within the token's life returns the same token.
    EXPECT_EQ(run(client->sessionToken()), first);

    // Tokens last five minutes; within the margin of the end a new one is asked for.
    clockAhead = 5min - AccountServiceClient::tokenRenewalMargin + 1s;
    const auto second = run(client->sessionToken());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(call("GET", "/v1/vocabulary", *second).status, 200);
}

TEST_F(AccountServiceClientTest, ASecondClientRestoresTheKeptSession) {
    const auto first = makeClient();
    signUp(*first, "restore@example.com");

    const auto second = makeClient();
    Heard heard(*second);
    // Restoring from the store emits one event and takes the first client's session id and email.
    run(second->restore());
    EXPECT_TRUE(second->signedIn());
    EXPECT_EQ(second->currentSessionID(), first->currentSessionID());
    EXPECT_EQ(second->currentEmail(), "restore@example.com");
    EXPECT_EQ(heard.eventsSoFar(), 1u);
    const auto token = run(second->sessionToken());
    ASSERT_TRUE(token);
    EXPECT_EQ(call("GET", "/v1/vocabulary", *token).status, 200);
}

TEST_F(AccountServiceClientTest, RestoringOfflineKeepsTheSessionAndARevokedOneIsForgotten) {
    const auto first = makeClient();
    signUp(*first, "offline@example.com");
    // The secret is read from the store so the test can revoke the session the way another client
    // would.
    const auto secret = FileSessionStore(storeFolder.path().toStdString()).load(service.text())->secret;

    // Revoked elsewhere: the check at start-up signs it out and forgets it.
    ASSERT_EQ(call("DELETE", "/v1/session", secret).status, 204);
    const auto revoked = makeClient();
    Heard heard(*revoked);
    run(revoked->restore());
    EXPECT_FALSE(revoked->signedIn());
    EXPECT_FALSE(std::filesystem::exists(storeFile()));
    // Restoring first signs in from the store, then signs out once the service refuses the
    // session. That makes two events, and the file is erased.
    EXPECT_EQ(heard.eventsSoFar(), 2u) << "signed in from the store, then out";

    // A service that cannot be reached leaves a kept session signed in.
    signUp(*makeClient(), "offline@example.com");
    server->stop();
    const auto offline = makeClient();
    run(offline->restore());
    EXPECT_TRUE(offline->signedIn());
    EXPECT_TRUE(std::filesystem::exists(storeFile()));
    // Without the service no token can be had. The failure is an HttpError, and the session stays
    // kept.
    EXPECT_THROW(run(offline->sessionToken()), HttpError);
    EXPECT_TRUE(offline->signedIn());
}

TEST_F(AccountServiceClientTest, SigningOutRevokesTheSessionAndForgetsIt) {
    const auto client = makeClient();
    signUp(*client, "out@example.com");
    const auto token = run(client->sessionToken());
    // The listener is made after the token is taken, so only the sign-out is counted.
    Heard heard(*client);

    run(client->signOut());

    EXPECT_FALSE(client->signedIn());
    EXPECT_EQ(client->currentEmail(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(storeFile()));
    EXPECT_EQ(heard.eventsSoFar(), 1u);
    EXPECT_EQ(heard.notices, 1);
    // The token from before sign-out is refused, because the server ended its session.
    EXPECT_EQ(call("GET", "/v1/vocabulary", *token).status, 401) << "the token outlived the session";
    EXPECT_EQ(run(client->sessionToken()), std::nullopt);
}

TEST_F(AccountServiceClientTest, ASignOutThatCannotReachTheServiceKeepsTheSession) {
    const auto client = makeClient();
    signUp(*client, "stay@example.com");
    server->stop();
    // A sign-out that fails to reach the service throws. It keeps the session both in memory and
    // in the store.
    EXPECT_THROW(run(client->signOut()), HttpError);
    EXPECT_TRUE(client->signedIn());
    EXPECT_TRUE(std::filesystem::exists(storeFile()));
}

TEST_F(AccountServiceClientTest, ASessionRevokedElsewhereSignsTheClientOutAtItsNextToken) {
    const auto client = makeClient();
    signUp(*client, "revoked@example.com");
    Heard heard(*client);

    // Another client holding the same session signs it out.
    const auto secret = FileSessionStore(storeFolder.path().toStdString()).load(service.text())->secret;
    ASSERT_EQ(call("DELETE", "/v1/session", secret).status, 204);

    // The revocation is found only at the next token request, which returns no token, signs out
    // and erases the store.
    EXPECT_EQ(run(client->sessionToken()), std::nullopt);
    EXPECT_FALSE(client->signedIn());
    EXPECT_FALSE(std::filesystem::exists(storeFile()));
    EXPECT_EQ(heard.eventsSoFar(), 1u);
    EXPECT_EQ(heard.notices, 1);
    // The controller's provider then asks the user to sign in.
    try {
        // The provider turns the missing token into a DictationFailure carrying the sign-in prompt
        // text.
        run(AccountLink::makeTokenProvider(client)());
        ADD_FAILURE() << "a token without a session";
    } catch (const DictationFailure& failure) {
        EXPECT_EQ(failure.text(), AccountLink::signInToSync);
    }
}

TEST_F(AccountServiceClientTest, SigningInAgainReplacesTheSession) {
    const auto client = makeClient();
    signUp(*client, "again@example.com");
    const auto before = client->currentSessionID();
    Heard heard(*client);
    // Signing in over an existing session produces a new session id and one event, and the store
    // is updated to match.
    signIn(*client, "again@example.com");
    EXPECT_NE(client->currentSessionID(), before);
    EXPECT_EQ(heard.eventsSoFar(), 1u);
    EXPECT_EQ(FileSessionStore(storeFolder.path().toStdString()).load(service.text())->id, client->currentSessionID());
}

}  // namespace
