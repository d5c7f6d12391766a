// Tokens for service calls from the hosted sign-in, for the session that asked for them only.

#include "core/account/AccountLink.h"
#include "core/async/ManualExecutor.h"
#include "core/common/DictationFailure.h"
#include "support/DictationFakes.h"

#include <gtest/gtest.h>

namespace ovrin::testing {
namespace {

struct TokenCase {
    std::string name;
    friend void PrintTo(const TokenCase& row, std::ostream* out) { *out << row.name; }
    std::optional<std::string> session;
    bool complete;
    std::optional<std::string> token;
    // The session the client has once the token arrives; "" keeps it unchanged.
    std::optional<std::string> sessionAfterRequest;
    bool succeeds;
    // Zero means the provider refused before asking, because there was no session or sign-in had
    // not finished.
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
    // The token request waits on this gate, which lets the test change the session between the
    // request and its answer.
    client->tokenGate = makeGate();
    auto provider = AccountLink::makeTokenProvider(client);

    auto handle = async::spawn(executor, provider());
    executor.runUntilIdle();
    // An empty string means leave the session alone; otherwise the session is replaced, or cleared
    // by nullopt, while the request is pending.
    if (row.sessionAfterRequest != std::optional<std::string>("")) client->session = row.sessionAfterRequest;
    open(client->tokenGate);
    executor.runUntilIdle();

    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(client->tokenRequests, row.tokenRequests);
    if (row.succeeds) {
        EXPECT_EQ(handle.get(), "session-token");
    } else {
        try {
            handle.get();
            ADD_FAILURE() << "a token was given";
        } catch (const DictationFailure& failure) {
            // Every refusal comes back as a DictationFailure carrying the signInToSync text.
            EXPECT_EQ(failure.text(), AccountLink::signInToSync);
        }
    }
}

// SessionReplacedMeanwhile: one request is made while sess_1 is current, but sess_2 is current
// when the token arrives, so the token is not given.
INSTANTIATE_TEST_SUITE_P(
    AccountLink, TokenProviderTest,
    ::testing::Values(TokenCase{"SameSessionThroughout", "sess_1", true, "session-token", "", true, 1},
                      TokenCase{"SignedOut", std::nullopt, true, "session-token", "", false, 0},
                      TokenCase{"SignInNotFinished", "sess_1", false, "session-token", "", false, 0},
                      TokenCase{"NoTokenGiven", "sess_1", true, std::nullopt, "", false, 1},
                      TokenCase{"SessionReplacedMeanwhile", "sess_1", true, "session-token", "sess_2", false, 1},
                      TokenCase{"SignedOutMeanwhile", "sess_1", true, "session-token", std::nullopt, false, 1}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ovrin::testing
