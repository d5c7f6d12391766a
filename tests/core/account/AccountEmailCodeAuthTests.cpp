// Email-code sign-in on the account service over a scripted client: which calls the adapter makes
// with which attempt, and what it remembers when a call fails or the service wants more.

#include "core/account/AccountEmailCodeAuth.h"
#include "core/account/AccountServiceError.h"
#include "core/account/EmailSignInFailure.h"
#include "core/account/EmailSignInModel.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

namespace ovrin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Logs every call with the attempt it was given, and answers with a new attempt each time
// ("sign_in_1", "sign_in_2", …) so a test sees whether the adapter passes on the latest one. A call
// named in `failing` throws the error given there instead.
class FakeSignInClient final : public AccountSignInClient {
public:
    // Each entry is the operation's name with its argument in parentheses, such as
    // "verifySignInCode(sign_in_2 123456)", so a test can compare the whole order of calls as
    // plain strings.
    std::vector<std::string> calls;
    // Keyed by operation name; an entry stays until it is erased or cleared, so every later call
    // of that operation throws the same stored exception.
    std::map<std::string, std::exception_ptr> failing;
    // The status given to the attempt that either verify call returns; a test sets another value,
    // such as "needs_second_factor", to make verification stop short of complete.
    std::string verifiedStatus = "complete";
    bool flowComplete = true;
    // What currentSessionID reports; resetting it to nullopt mimics a verification that left no
    // session behind.
    std::optional<std::string> session = "sess_1";

    async::Task<SignInAttempt> startEmailCodeSignIn(std::string address) override {
        return answer<SignInAttempt>(this, "startEmailCodeSignIn", address, "needs_first_factor");
    }
    async::Task<SignUpAttempt> createSignUp(std::string address) override {
        return answer<SignUpAttempt>(this, "createSignUp", address, "missing_requirements");
    }
    // The argument logged is the attempt's id, which is how a test sees whether the adapter hands
    // on the attempt the previous call returned or an older one.
    async::Task<SignUpAttempt> sendSignUpEmailCode(SignUpAttempt signUp) override {
        return answer<SignUpAttempt>(this, "sendSignUpEmailCode", signUp.id, "missing_requirements");
    }
    async::Task<SignInAttempt> resendSignInEmailCode(SignInAttempt signIn) override {
        return answer<SignInAttempt>(this, "resendSignInEmailCode", signIn.id, "needs_first_factor");
    }
    // The attempt id and the code are joined by one space in the log, for example
    // "verifySignInCode(sign_in_1 123456)".
    async::Task<SignInAttempt> verifySignInCode(SignInAttempt signIn, std::string code) override {
        return answer<SignInAttempt>(this, "verifySignInCode", signIn.id + " " + code, verifiedStatus);
    }
    async::Task<SignUpAttempt> verifySignUpEmailCode(SignUpAttempt signUp, std::string code) override {
        return answer<SignUpAttempt>(this, "verifySignUpEmailCode", signUp.id + " " + code, verifiedStatus);
    }
    bool signInComplete() const override { return flowComplete; }
    std::optional<std::string> currentSessionID() const override { return session; }

private:
    // Every override goes through here. It logs the call, then throws the failure configured for
    // that operation or returns a new attempt with the given status. Sign-in and sign-up attempts
    // are numbered from separate counters, so the first sign-up after a refused sign-in is still
    // sign_up_1.
    template <typename Attempt>
    static async::Task<Attempt> answer(FakeSignInClient* self, std::string operation, std::string argument,
                                       std::string status) {
        self->calls.push_back(operation + "(" + argument + ")");
        // The call is logged before the failure check, so a failing call still appears in `calls`.
        if (auto failure = self->failing.find(operation); failure != self->failing.end()) {
            std::rethrow_exception(failure->second);
        }
        const auto prefix = std::is_same_v<Attempt, SignInAttempt> ? "sign_in_" : "sign_up_";
        auto& count = std::is_same_v<Attempt, SignInAttempt> ? self->signIns_ : self->signUps_;
        // `count` refers to the counter for this attempt kind, and the pre-increment makes the
        // first attempt of each kind number 1. A failing call returns before this line and takes
        // no number.
        co_return Attempt{prefix + std::to_string(++count), std::move(status)};
    }

    int signIns_ = 0;
    int signUps_ = 0;
};

// Wraps a service error carrying the given code in an exception_ptr, so it can be stored in
// `failing` and rethrown on each matching call.
std::exception_ptr accountServiceError(std::string code) { return std::make_exception_ptr(AccountServiceError(code)); }
// The adapter answers this exact code by starting a sign-up; OtherServiceCodeStartsNoSignUp below
// shows that a code which only begins with it does not.
const auto unknownAddress = accountServiceError("form_identifier_not_found");

class AccountEmailCodeAuthTest : public ::testing::Test {
protected:
    async::ManualExecutor executor;
    std::shared_ptr<FakeSignInClient> client = std::make_shared<FakeSignInClient>();
    // The adapter holds the same fake as the fixture, so a test can change the fake's fields after
    // construction and the adapter sees the change.
    AccountEmailCodeAuth auth{client};

    // Runs one call of the adapter to its end; its error, or none.
    std::exception_ptr run(async::Task<void> call) {
        // The fake answers without waiting on anything, so one runUntilIdle on the manual executor
        // must bring the call to its end; isDone checks that.
        auto handle = async::spawn(executor, std::move(call));
        executor.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        try {
            // get rethrows the call's exception; it is captured and returned so signInFailureOf
            // and serviceCodeOf can classify it.
            handle.get();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    std::optional<std::string> attemptID() const {
        if (!auth.attempt()) return std::nullopt;
        // The stored attempt is a variant of sign-in and sign-up attempts; visit reads the id from
        // whichever one is held.
        return std::visit([](const auto& attempt) { return attempt.id; }, *auth.attempt());
    }
};

// Gives the kind only when the error is an EmailSignInFailure; a null error or any other exception
// type gives nullopt.
std::optional<EmailSignInFailure::Kind> signInFailureOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const EmailSignInFailure& failure) {
        return failure.kind();
    } catch (...) {}
    return std::nullopt;
}

// Gives the code only when the error is an AccountServiceError; a transport error such as
// runtime_error, or no error, gives nullopt.
std::optional<std::string> serviceCodeOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const AccountServiceError& refusal) {
        return refusal.code();
    } catch (...) {}
    return std::nullopt;
}

TEST_F(AccountEmailCodeAuthTest, AKnownAddressSignsInPassingOnTheLatestAttempt) {
    EXPECT_EQ(run(auth.send("ada@example.com")), nullptr);
    EXPECT_EQ(run(auth.resend()), nullptr);
    EXPECT_EQ(run(auth.verify("123456")), nullptr);

    // The resend must carry sign_in_1 from the send, and the verify must carry sign_in_2 from the
    // resend, so the adapter replaces its stored attempt after each successful call.
    EXPECT_THAT(client->calls,
                ElementsAre("startEmailCodeSignIn(ada@example.com)", "resendSignInEmailCode(sign_in_1)",
                            "verifySignInCode(sign_in_2 123456)"));
    // With the default "complete" status, a finished flow and a session present, a successful
    // verification leaves no attempt stored.
    EXPECT_EQ(auth.attempt(), std::nullopt);
}

TEST_F(AccountEmailCodeAuthTest, AnUnknownAddressSignsUpInstead) {
    client->failing["startEmailCodeSignIn"] = unknownAddress;
    EXPECT_EQ(run(auth.send("new@example.com")), nullptr);
    EXPECT_EQ(run(auth.resend()), nullptr);
    EXPECT_EQ(run(auth.verify("654321")), nullptr);

    // Numbers traced: the refused sign-in takes no number; createSignUp gives sign_up_1, the send
    // inside `send` turns it into sign_up_2, the resend's send turns that into sign_up_3, and the
    // verify is given sign_up_3.
    EXPECT_THAT(client->calls,
                ElementsAre("startEmailCodeSignIn(new@example.com)", "createSignUp(new@example.com)",
                            "sendSignUpEmailCode(sign_up_1)", "sendSignUpEmailCode(sign_up_2)",
                            "verifySignUpEmailCode(sign_up_3 654321)"));
    EXPECT_EQ(auth.attempt(), std::nullopt);
}

// `calls` lists only the calls made by the second send, because the test clears the log after the
// first send.
struct SendFailureCase {
    std::string name;
    friend void PrintTo(const SendFailureCase& row, std::ostream* out) { *out << row.name; }
    std::map<std::string, std::exception_ptr> failing;
    std::vector<std::string> calls;
    // The service code the caller sees; none for a transport failure.
    std::optional<std::string> code;
};

class AccountEmailCodeAuthSendFailureTest : public AccountEmailCodeAuthTest,
                                            public ::testing::WithParamInterface<SendFailureCase> {};

TEST_P(AccountEmailCodeAuthSendFailureTest, PropagatesAndForgetsTheEarlierAttempt) {
    const auto& row = GetParam();
    // The first send succeeds and stores sign_in_1. The log is then cleared and the failures
    // installed, so the test checks only the second send and whether sign_in_1 is forgotten.
    ASSERT_EQ(run(auth.send("ada@example.com")), nullptr);
    client->calls.clear();
    client->failing = row.failing;

    const auto error = run(auth.send("grace@example.com"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(serviceCodeOf(error), row.code);
    EXPECT_EQ(client->calls, row.calls);
    // The attempt from the earlier successful send is gone too, leaving nothing for a later resend
    // or verify to use.
    EXPECT_EQ(auth.attempt(), std::nullopt);
}

// A plain runtime_error, not an AccountServiceError, so serviceCodeOf finds no code in it.
const auto connectionLost = std::make_exception_ptr(std::runtime_error("connection lost"));

// In SignUpCodeNotSent, createSignUp succeeds and returns sign_up_1, but the failing code send
// still leaves no attempt stored.
INSTANTIATE_TEST_SUITE_P(
    AccountEmailCodeAuth, AccountEmailCodeAuthSendFailureTest,
    ::testing::Values(SendFailureCase{"OtherServiceCodeStartsNoSignUp",
                                      {{"startEmailCodeSignIn", accountServiceError("form_identifier_not_found_soon")}},
                                      {"startEmailCodeSignIn(grace@example.com)"},
                                      "form_identifier_not_found_soon"},
                      SendFailureCase{"TransportFailureStartsNoSignUp",
                                      {{"startEmailCodeSignIn", connectionLost}},
                                      {"startEmailCodeSignIn(grace@example.com)"},
                                      std::nullopt},
                      SendFailureCase{"SignUpRefused",
                                      {{"startEmailCodeSignIn", unknownAddress},
                                       {"createSignUp", accountServiceError("form_identifier_exists")}},
                                      {"startEmailCodeSignIn(grace@example.com)", "createSignUp(grace@example.com)"},
                                      "form_identifier_exists"},
                      SendFailureCase{
                          "SignUpCodeNotSent",
                          {{"startEmailCodeSignIn", unknownAddress}, {"sendSignUpEmailCode", connectionLost}},
                          {"startEmailCodeSignIn(grace@example.com)", "createSignUp(grace@example.com)",
                           "sendSignUpEmailCode(sign_up_1)"},
                          std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A fresh adapter holds no attempt, so both calls fail as expired without reaching the client at
// all.
TEST_F(AccountEmailCodeAuthTest, WithoutAnAttemptResendAndVerifyReportItExpired) {
    EXPECT_EQ(signInFailureOf(run(auth.resend())), EmailSignInFailure::Kind::expired);
    EXPECT_EQ(signInFailureOf(run(auth.verify("123456"))), EmailSignInFailure::Kind::expired);
    EXPECT_THAT(client->calls, IsEmpty());
}

struct UnfinishedVerifyCase {
    std::string name;
    friend void PrintTo(const UnfinishedVerifyCase& row, std::ostream* out) { *out << row.name; }
    // Changes the fake after the successful send and before the first verify.
    std::function<void(FakeSignInClient&)> arrange;
    std::optional<std::string> code;
    std::optional<EmailSignInFailure::Kind> failure;
    // The attempt kept: the one sent, or the one the refused verification returned.
    std::string keptAttempt;
};

class AccountEmailCodeAuthUnfinishedVerifyTest : public AccountEmailCodeAuthTest,
                                                 public ::testing::WithParamInterface<UnfinishedVerifyCase> {};

TEST_P(AccountEmailCodeAuthUnfinishedVerifyTest, KeepsTheAttemptForAnotherTry) {
    const auto& row = GetParam();
    ASSERT_EQ(run(auth.send("ada@example.com")), nullptr);
    row.arrange(*client);

    const auto error = run(auth.verify("123456"));
    // With a service error the verify call returns no attempt, so sign_in_1 from the send is kept.
    // With an unfinished status, flow or session, the call has already returned sign_in_2, and
    // that attempt is kept instead.
    EXPECT_EQ(serviceCodeOf(error), row.code);
    EXPECT_EQ(signInFailureOf(error), row.failure);
    EXPECT_EQ(attemptID(), row.keptAttempt);

    client->calls.clear();
    // Only the failures are cleared. The status and flags that arrange set stay as they are, so
    // the retry is checked only for the attempt id it carries.
    client->failing.clear();
    (void)run(auth.verify("123456"));
    EXPECT_THAT(client->calls, ElementsAre("verifySignInCode(" + row.keptAttempt + " 123456)"));
}

INSTANTIATE_TEST_SUITE_P(
    AccountEmailCodeAuth, AccountEmailCodeAuthUnfinishedVerifyTest,
    ::testing::Values(UnfinishedVerifyCase{"WrongCode",
                                           [](FakeSignInClient& c) {
                                               // A wrong code is reported as the service's own
                                               // code, not as an EmailSignInFailure.
                                               c.failing["verifySignInCode"] = accountServiceError("form_code_incorrect");
                                           },
                                           "form_code_incorrect", std::nullopt, "sign_in_1"},
                      UnfinishedVerifyCase{"SecondFactorWanted",
                                           [](FakeSignInClient& c) { c.verifiedStatus = "needs_second_factor"; },
                                           std::nullopt, EmailSignInFailure::Kind::incomplete, "sign_in_2"},
                      UnfinishedVerifyCase{"FlowNotFinished", [](FakeSignInClient& c) { c.flowComplete = false; },
                                           std::nullopt, EmailSignInFailure::Kind::incomplete, "sign_in_2"},
                      UnfinishedVerifyCase{"NoSession", [](FakeSignInClient& c) { c.session.reset(); }, std::nullopt,
                                           EmailSignInFailure::Kind::incomplete, "sign_in_2"}),
    [](const auto& info) { return info.param.name; });

// The form over the real adapter: what the user sees.
class EmailSignInOverAccountServiceTest : public ::testing::Test {
protected:
    async::ManualExecutor executor;
    std::shared_ptr<FakeSignInClient> client = std::make_shared<FakeSignInClient>();
    std::shared_ptr<EmailSignInModel> model =
        EmailSignInModel::create(std::make_shared<AccountEmailCodeAuth>(client), [] { return async::MonotonicTime{}; });

    // Unlike the adapter tests, the result is not read, because the model turns failures into its
    // error text.
    void run(async::Task<void> operation) {
        auto handle = async::spawn(executor, std::move(operation));
        executor.runUntilIdle();
        ASSERT_TRUE(handle.isDone());
    }
};

TEST_F(EmailSignInOverAccountServiceTest, ANewAddressTakesTheSameTwoStepsAsAnAccount) {
    client->failing["startEmailCodeSignIn"] = unknownAddress;
    model->setEmail("new@example.com");
    run(model->send());
    ASSERT_EQ(model->sentTo(), "new@example.com");
    model->setCode("654321");
    run(model->verify());

    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->sentTo(), std::nullopt);
    // With no resend in between, createSignUp gives sign_up_1, the send turns it into sign_up_2,
    // and the verify is given sign_up_2.
    EXPECT_THAT(client->calls,
                ElementsAre("startEmailCodeSignIn(new@example.com)", "createSignUp(new@example.com)",
                            "sendSignUpEmailCode(sign_up_1)", "verifySignUpEmailCode(sign_up_2 654321)"));
}

TEST_F(EmailSignInOverAccountServiceTest, AFailedSendLeavesTheCodeStageButNothingToVerify) {
    model->setEmail("ada@example.com");
    run(model->send());
    // The second send fails in the adapter, which forgets sign_in_1, while the model keeps showing
    // the code stage for the earlier address.
    client->failing["startEmailCodeSignIn"] = connectionLost;
    run(model->send());
    ASSERT_EQ(model->error(), EmailSignInModel::sendFallback);
    ASSERT_EQ(model->sentTo(), "ada@example.com");

    model->setCode("123456");
    // The adapter now has no attempt, so verify fails as expired, and the model shows that
    // failure's description.
    run(model->verify());
    EXPECT_EQ(model->error(), EmailSignInFailure::expiredDescription);
    EXPECT_EQ(model->sentTo(), "ada@example.com");
}

}  // namespace
}  // namespace ovrin::testing
