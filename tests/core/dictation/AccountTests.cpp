// The hosted sign-in's session changes reaching the controller.

#include "ControllerFixture.h"

#include "core/account/AccountLink.h"

#include <gmock/gmock.h>

namespace ovrin::testing {
namespace {

// Follows the session as the controller does, holding it weakly.
AccountLink::SessionListener listenerFor(std::weak_ptr<DictationModel> weak) {
    // Returns whether the controller still exists. TheObservationEndsWithTheController shows the
    // observation ends once this returns false.
    return [weak](std::optional<std::string> sessionID) {
        auto model = weak.lock();
        if (model) model->accountChanged(std::move(sessionID));
        return model != nullptr;
    };
}

// Each step sets the fake's session before sending an event. Once the executor drains, accountID
// matches that session, with an empty string standing for none. The observation survives sign-out
// and ends only when the event stream finishes.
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
    EXPECT_FALSE(observation.isDone());

    client->stream->finish();
    executor.runUntilIdle();
    EXPECT_TRUE(observation.isDone());
}

// Dropping both the fixture's subscription and its model pointer lets the listener's weak pointer
// expire. The next event then makes the listener return false, which ends the observation.
TEST_F(ControllerTest, TheObservationEndsWithTheController) {
    auto client = std::make_shared<FakeAuthentication>();
    auto observation = AccountLink::observe(executor, listenerFor(model), client);
    executor.runUntilIdle();

    watch.reset();
    model.reset();
    client->session = "sess_1";
    client->stream->send(AuthenticationEvent{"signedIn"});
    executor.runUntilIdle();
    EXPECT_TRUE(observation.isDone());
}

// connectAccount turns on hosted sign-in, a token provider and account observation in one call.
// After sign-in the credential is the session ID, yet the vocabulary request carries
// "session-token", not the session ID.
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
    EXPECT_EQ(model->credential(), "sess_1");
    ASSERT_EQ(vocabulary->calls.size(), 1u);
    EXPECT_EQ(vocabulary->calls[0].token, "session-token");
}

}  // namespace
}  // namespace ovrin::testing
