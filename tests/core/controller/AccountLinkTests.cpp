// The hosted sign-in's link to the controller: tokens for service calls, and session changes.

#include "ControllerFixture.h"

#include "core/account/AccountLink.h"

#include <gmock/gmock.h>

namespace ovrin::testing {
namespace {

// One row of the token-provider table: the client's starting session, whether its sign-in is
// complete and the token it will hand out, then the outcome expected and how many token requests
// the provider should make.
struct TokenCase {
    std::string name;
    friend void PrintTo(const TokenCase& row, std::ostream* out) { *out << row.name; }
    std::optional<std::string> session;
    bool complete;
    std::optional<std::string> token;
    // The session the client has once the token arrives; "" keeps it unchanged.
    std::optional<std::string> sessionAfterRequest;
    bool succeeds;
    int tokenRequests;
};

class TokenProviderTest : public ::testing::TestWithParam<TokenCase> {
protected:
    async::ManualExecutor executor;
    std::shared_ptr<FakeAuthentication> client = std::make_shared<FakeAuthentication>();
};

TEST_P(TokenProviderTest, GivesATokenOnlyForTheSessionThatAskedForIt) {
    const auto& row = GetParam();
    client->session = row.session;
    client->complete = row.complete;
    client->token = row.token;
    // The gate holds the token request open, so the test can change the session between the
    // request and its answer.
    client->tokenGate = makeGate();
    auto provider = AccountLink::makeTokenProvider(client);

    auto handle = async::spawn(executor, provider());
    executor.runUntilIdle();
    // Only rows whose sessionAfterRequest isn't the empty string change the session, to another ID
    // or to nullopt for signed out.
    if (row.sessionAfterRequest != std::optional<std::string>("")) client->session = row.sessionAfterRequest;
    open(client->tokenGate);
    executor.runUntilIdle();

    ASSERT_TRUE(handle.isDone());
    // The table expects no request when signed out or when sign-in is unfinished, and one request
    // otherwise, even when the answer is then refused.
    EXPECT_EQ(client->tokenRequests, row.tokenRequests);
    if (row.succeeds) {
        EXPECT_EQ(handle.get(), "session-token");
    } else {
        try {
            handle.get();
            ADD_FAILURE() << "a token was given";
        } catch (const DictationFailure& failure) {
            // Every refusal gives the same text, AccountLink::signInToSync, whichever row caused
            // it.
            EXPECT_EQ(failure.text(), AccountLink::signInToSync);
        }
    }
}

// The last two rows receive a token but still fail, because the session changed while the request
// was open. Each row's name field becomes its printed case name.
INSTANTIATE_TEST_SUITE_P(
    AccountLink, TokenProviderTest,
    ::testing::Values(TokenCase{"SameSessionThroughout", "sess_1", true, "session-token", "", true, 1},
                      TokenCase{"SignedOut", std::nullopt, true, "session-token", "", false, 0},
                      TokenCase{"SignInNotFinished", "sess_1", false, "session-token", "", false, 0},
                      TokenCase{"NoTokenGiven", "sess_1", true, std::nullopt, "", false, 1},
                      TokenCase{"SessionReplacedMeanwhile", "sess_1", true, "session-token", "sess_2", false, 1},
                      TokenCase{"SignedOutMeanwhile", "sess_1", true, "session-token", std::nullopt, false, 1}),
    [](const auto& info) { return info.param.name; });

// Follows the session as the controller does, holding it weakly.
AccountLink::SessionListener listenerFor(std::weak_ptr<DictationModel> weak) {
    // Forwards each session ID to the model while the model lives, and returns false once it is
    // gone, which the observation takes as its cue to end.
    return [weak](std::optional<std::string> sessionID) {
        auto model = weak.lock();
        if (model) model->accountChanged(std::move(sessionID));
        return model != nullptr;
    };
}

TEST_F(ControllerTest, TheObservationReportsEachSessionChange) {
    auto client = std::make_shared<FakeAuthentication>();
    auto observation = AccountLink::observe(executor, listenerFor(model), client);
    executor.runUntilIdle();
    EXPECT_EQ(model->accountID(), "");

    client->session = "sess_1";
    client->stream->send(AuthenticationEvent{"signedIn"});
    executor.runUntilIdle();
    EXPECT_EQ(model->accountID(), "sess_1");

    client->session = std::nullopt;
    client->stream->send(AuthenticationEvent{"signedOut"});
    executor.runUntilIdle();
    EXPECT_EQ(model->accountID(), "");
    // A sign-out leaves the observation running; only finishing the event stream ends it.
    EXPECT_FALSE(observation.isDone());

    client->stream->finish();
    executor.runUntilIdle();
    EXPECT_TRUE(observation.isDone());
}

TEST_F(ControllerTest, TheObservationEndsWithTheController) {
    auto client = std::make_shared<FakeAuthentication>();
    auto observation = AccountLink::observe(executor, listenerFor(model), client);
    executor.runUntilIdle();

    // Once the model is released, the listener's weak_ptr no longer locks, so the next event makes
    // it return false and the observation ends.
    watch.reset();
    model.reset();
    client->session = "sess_1";
    client->stream->send(AuthenticationEvent{"signedIn"});
    executor.runUntilIdle();
    EXPECT_TRUE(observation.isDone());
}

TEST_F(ControllerTest, ConnectingSwitchesTheControllerToHostedSignIn) {
    auto client = std::make_shared<FakeAuthentication>();
    model->connectAccount(client);
    EXPECT_TRUE(model->usesClerk());
    EXPECT_TRUE(model->tokenProvider());
    EXPECT_TRUE(model->observesAccount());

    client->session = "sess_1";
    client->stream->send(AuthenticationEvent{"signedIn"});
    executor.runUntilIdle();

    EXPECT_EQ(model->accountID(), "sess_1");
    // The credential follows the session ID, and the single vocabulary call carried the token from
    // the fake client.
    EXPECT_EQ(model->credential(), "sess_1");
    ASSERT_EQ(vocabulary->calls.size(), 1u);
    EXPECT_EQ(vocabulary->calls[0].token, "session-token");
}

}  // namespace
}  // namespace ovrin::testing
