// The email sign-in form's model over a scripted back end: what reaches the back end, what the form
// shows afterwards, and what it refuses to do.

#include "core/account/AccountServiceError.h"
#include "core/account/EmailSignInFailure.h"
#include "core/account/EmailSignInModel.h"
#include "core/async/Completion.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/common/CancellationError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace ovrin::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Field = EmailSignInField;

// Answers every call at once with success, or with `failure` while it is set; while `gate` is set
// every call waits for it to open.
class FakeBackEnd final : public EmailCodeAuthenticating {
public:
    // Each entry is the call's name and argument separated by a space, such as "verify 123456".
    std::vector<std::string> calls;
    std::exception_ptr failure;
    // Shared, so the test keeps the same completion and can finish it after the model has started
    // a call.
    std::shared_ptr<async::Completion<void>> gate;

    async::Task<void> send(std::string address) override { return answer(this, "send " + address); }
    async::Task<void> resend() override { return answer(this, "resend"); }
    async::Task<void> verify(std::string code) override { return answer(this, "verify " + code); }

private:
    static async::Task<void> answer(FakeBackEnd* self, std::string call) {
        self->calls.push_back(std::move(call));
        if (self->gate) {
            // A local copy keeps the completion alive through the wait even if a test resets
            // `gate` meanwhile.
            auto gate = self->gate;
            co_await gate->wait();
        }
        // The failure is read after the gate opens, so a held call fails with whatever failure is
        // set when it is released.
        if (self->failure) std::rethrow_exception(self->failure);
    }
};

class EmailSignInModelTest : public ::testing::Test {
protected:
    using TimePoint = EmailSignInModel::TimePoint;

    async::ManualExecutor executor;
    // Tests move time by assigning to `clock`; the lambda below captures `this`, so the model
    // reads the current value on each call.
    TimePoint clock = TimePoint{} + 1h;
    std::shared_ptr<FakeBackEnd> backEnd = std::make_shared<FakeBackEnd>();
    std::shared_ptr<EmailSignInModel> model = EmailSignInModel::create(backEnd, [this] { return clock; });

    // Runs an operation to its end; the model's operations never fail.
    void run(async::Task<void> operation) {
        auto handle = async::spawn(executor, std::move(operation));
        executor.runUntilIdle();
        ASSERT_TRUE(handle.isDone());
        // Any exception rethrown here fails the test, because the model is expected to turn
        // back-end errors into its error text.
        handle.get();
    }

    // The code stage for ada@example.com, with a code typed, and the back end's log cleared.
    void reachCodeStage(std::string code = "123456") {
        model->setEmail("ada@example.com");
        run(model->send());
        ASSERT_EQ(model->sentTo(), "ada@example.com");
        model->setCode(std::move(code));
        // Clearing the log leaves only the calls made after the code stage was reached.
        backEnd->calls.clear();
    }
};

struct AddressCase {
    std::string name;
    friend void PrintTo(const AddressCase& row, std::ostream* out) { *out << row.name; }
    std::string typed;
    // What the back end receives; none when the address is refused before any call.
    std::optional<std::string> sent;
};

class EmailSignInAddressTest : public EmailSignInModelTest, public ::testing::WithParamInterface<AddressCase> {};

// Line breaks, carriage returns, spaces and a no-break space are trimmed from the ends. An address
// without an @, or with white space inside, is refused.
TEST_P(EmailSignInAddressTest, SendsTheTrimmedAddressOrRefusesItBeforeAnyCall) {
    const auto& row = GetParam();
    model->setEmail(row.typed);
    run(model->send());

    EXPECT_FALSE(model->working());
    if (row.sent) {
        EXPECT_THAT(backEnd->calls, ElementsAre("send " + *row.sent));
        EXPECT_EQ(model->email(), *row.sent);
        EXPECT_EQ(model->sentTo(), *row.sent);
        EXPECT_EQ(model->error(), std::nullopt);
    } else {
        EXPECT_THAT(backEnd->calls, IsEmpty());
        EXPECT_EQ(model->error(), EmailSignInModel::enterEmailMessage);
        // A refused address is left exactly as typed, not trimmed.
        EXPECT_EQ(model->email(), row.typed);
        EXPECT_EQ(model->sentTo(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(EmailSignIn, EmailSignInAddressTest,
                         ::testing::Values(AddressCase{"Plain", "ada@example.com", "ada@example.com"},
                                           AddressCase{"LeadingSpacesTrailingLineBreak", "   ada@example.com\n",
                                                       "ada@example.com"},
                                           AddressCase{"NoBreakSpaceAndCarriageReturnAtTheEnds",
                                                       "\u00A0ada@example.com\r\n", "ada@example.com"},
                                           AddressCase{"NoAtSign", "ada.example.com", std::nullopt},
                                           AddressCase{"SpaceInside", "ada lovelace@example.com", std::nullopt},
                                           AddressCase{"LineBreakInside", "ada@\nexample.com", std::nullopt},
                                           AddressCase{"WhiteSpaceOnly", " \t\n", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

TEST_F(EmailSignInModelTest, ARefusedAddressKeepsTheCodeStageOfTheLastSend) {
    reachCodeStage();
    model->setEmail("not an address");
    run(model->send());

    // The refusal makes no call and leaves the earlier send's address and typed code in place.
    EXPECT_THAT(backEnd->calls, IsEmpty());
    EXPECT_EQ(model->error(), EmailSignInModel::enterEmailMessage);
    EXPECT_EQ(model->sentTo(), "ada@example.com");
    EXPECT_EQ(model->code(), "123456");
}

struct CooldownCase {
    std::string name;
    friend void PrintTo(const CooldownCase& row, std::ostream* out) { *out << row.name; }
    // When resend is pressed, counted from the successful send.
    std::vector<async::Duration> presses;
    // The number of resend calls that reach the back end; the first send was already cleared from
    // the log.
    std::size_t resends;
};

class EmailSignInCooldownTest : public EmailSignInModelTest, public ::testing::WithParamInterface<CooldownCase> {};

TEST_P(EmailSignInCooldownTest, ResendReachesTheBackEndOnlyThirtySecondsAfterTheLastCode) {
    reachCodeStage();
    const auto sentAt = clock;
    for (const auto press : GetParam().presses) {
        // Each press is timed from the original send, not from the previous press.
        clock = sentAt + press;
        run(model->resend());
    }
    EXPECT_EQ(backEnd->calls.size(), GetParam().resends);
}

// RestartsWithEachResend: the press at 30s resends, so the next one is allowed only from 60s, and
// the press at 59999ms is dropped. The next case presses at 60s and gets a second resend.
INSTANTIATE_TEST_SUITE_P(EmailSignIn, EmailSignInCooldownTest,
                         ::testing::Values(CooldownCase{"JustBefore", {29999ms}, 0},
                                           CooldownCase{"AtExactlyThirtySeconds", {30s}, 1},
                                           CooldownCase{"Later", {5min}, 1},
                                           CooldownCase{"RestartsWithEachResend", {30s, 59999ms}, 1},
                                           CooldownCase{"AgainThirtySecondsAfterAResend", {30s, 60s}, 2}),
                         [](const auto& info) { return info.param.name; });

TEST_F(EmailSignInModelTest, ResendWithoutACodeStageDoesNothing) {
    run(model->resend());
    EXPECT_THAT(backEnd->calls, IsEmpty());
}

struct CodeCase {
    std::string name;
    friend void PrintTo(const CodeCase& row, std::ostream* out) { *out << row.name; }
    std::string code;
    bool verifiable;
};

class EmailSignInCodeTest : public EmailSignInModelTest, public ::testing::WithParamInterface<CodeCase> {};

// The code must be exactly six ASCII digits; full-width and Arabic-Indic digits are refused even
// though Unicode counts them as digits.
TEST_P(EmailSignInCodeTest, OnlySixAsciiDigitsReachTheBackEnd) {
    const auto& row = GetParam();
    reachCodeStage(row.code);
    // canVerify agrees with whether verify will call the back end.
    EXPECT_EQ(model->canVerify(), row.verifiable);

    run(model->verify());
    if (row.verifiable) {
        EXPECT_THAT(backEnd->calls, ElementsAre("verify " + row.code));
    } else {
        EXPECT_THAT(backEnd->calls, IsEmpty());
        // A refused code neither calls the back end nor leaves the code stage.
        EXPECT_EQ(model->sentTo(), "ada@example.com");
    }
}

INSTANTIATE_TEST_SUITE_P(
    EmailSignIn, EmailSignInCodeTest,
    ::testing::Values(CodeCase{"SixDigits", "048213", true}, CodeCase{"FiveDigits", "04821", false},
                      CodeCase{"SevenDigits", "0482139", false}, CodeCase{"SixDigitsAndASpace", "048213 ", false},
                      CodeCase{"ALetterAmongSix", "04B213", false}, CodeCase{"FullWidthDigits", "０４８２１３", false},
                      CodeCase{"ArabicIndicDigits", "٠٤٨٢١٣", false}),
    [](const auto& info) { return info.param.name; });

// A code is typed, but no send has succeeded, so there is nothing to verify.
TEST_F(EmailSignInModelTest, VerifyWithoutACodeStageDoesNothing) {
    model->setCode("123456");
    run(model->verify());
    EXPECT_THAT(backEnd->calls, IsEmpty());
}

TEST_F(EmailSignInModelTest, ASuccessfulVerifyReturnsToTheAddressStage) {
    reachCodeStage();
    run(model->verify());

    // Everything but the address is reset, and the resend cooldown is back at distantPast.
    EXPECT_EQ(model->sentTo(), std::nullopt);
    EXPECT_EQ(model->code(), "");
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->resendAt(), EmailSignInModel::distantPast);
    EXPECT_EQ(model->email(), "ada@example.com");
    EXPECT_FALSE(model->working());
}

enum class Operation { send, resend, verify };

struct FailureCase {
    std::string name;
    friend void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }
    Operation operation;
    std::exception_ptr error;
    std::string shown;
};

class EmailSignInFailureTest : public EmailSignInModelTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EmailSignInFailureTest, ShowsOneSentenceAndKeepsWhatTheUserTyped) {
    const auto& row = GetParam();
    reachCodeStage();
    // Moving past the cooldown lets resend reach the back end, so each operation makes exactly one
    // call.
    clock += EmailSignInModel::resendCooldown;
    backEnd->failure = row.error;

    switch (row.operation) {
    case Operation::send: run(model->send()); break;
    case Operation::resend: run(model->resend()); break;
    case Operation::verify: run(model->verify()); break;
    }

    // One call shows that the failure came from the back end rather than from a refusal made
    // beforehand.
    ASSERT_EQ(backEnd->calls.size(), 1u);
    EXPECT_EQ(model->error(), row.shown);
    EXPECT_FALSE(model->working());
    // Whichever operation fails, the code stage and the typed code remain.
    EXPECT_EQ(model->sentTo(), "ada@example.com");
    EXPECT_EQ(model->code(), "123456");
}

// Builds a service error with an optional short message and an optional long message.
std::exception_ptr serviceError(std::string code, std::optional<std::string> message = std::nullopt,
                                std::optional<std::string> longMessage = std::nullopt) {
    return std::make_exception_ptr(AccountServiceError(std::move(code), std::move(message), std::move(longMessage)));
}

// Known codes get fixed sentences. Other codes show the long message, then the short one; when
// both are missing or empty they show a fallback for the operation. Transport failures and
// cancellation also get a fallback for the operation.
INSTANTIATE_TEST_SUITE_P(
    EmailSignIn, EmailSignInFailureTest,
    ::testing::Values(
        FailureCase{"IncorrectCode", Operation::verify,
                    serviceError("form_code_incorrect", "Incorrect code", "The code you entered is incorrect."),
                    "That code doesn’t match. Check your email and try again."},
        FailureCase{"ExpiredCode", Operation::verify, serviceError("verification_expired"),
                    "That code has expired. Request a new code."},
        FailureCase{"TooManyRequests", Operation::send, serviceError("too_many_requests"),
                    "Too many attempts. Wait a moment and try again."},
        FailureCase{"TooManyRequestsError", Operation::resend, serviceError("too_many_requests_error"),
                    "Too many attempts. Wait a moment and try again."},
        FailureCase{"UnknownCodeWithLongMessage", Operation::send,
                    serviceError("form_param_format_invalid", "Invalid email", "Email address must be valid."),
                    "Email address must be valid."},
        FailureCase{"UnknownCodeWithShortMessageOnly", Operation::send,
                    serviceError("form_param_format_invalid", "Invalid email"), "Invalid email"},
        FailureCase{"UnknownCodeWithEmptyMessages", Operation::resend, serviceError("strange_code", "", ""),
                    "Couldn’t resend a code. Try again shortly."},
        FailureCase{"UnknownCodeWithoutMessages", Operation::verify, serviceError("strange_code"),
                    "Couldn’t verify the code. Check your connection and try again."},
        FailureCase{"TransportFailureDuringSend", Operation::send,
                    std::make_exception_ptr(std::runtime_error("connection refused")),
                    "Couldn’t send a code. Check your connection and try again."},
        FailureCase{"TransportFailureDuringVerify", Operation::verify,
                    std::make_exception_ptr(std::runtime_error("timed out")),
                    "Couldn’t verify the code. Check your connection and try again."},
        FailureCase{"Cancellation", Operation::resend, std::make_exception_ptr(CancellationError()),
                    "Couldn’t resend a code. Try again shortly."},
        FailureCase{"AttemptNeedsAnotherStep", Operation::verify,
                    std::make_exception_ptr(EmailSignInFailure::incomplete()),
                    "This account needs another verification step. Finish signing in on the website."},
        FailureCase{"AttemptExpired", Operation::resend, std::make_exception_ptr(EmailSignInFailure::expired()),
                    "This sign-in attempt has expired. Change email to start again."}),
    [](const auto& info) { return info.param.name; });

TEST_F(EmailSignInModelTest, IgnoresEveryOperationWhileOneIsInFlight) {
    reachCodeStage();
    clock += EmailSignInModel::resendCooldown;
    // The gate holds the verify call open, so every operation that follows arrives while one is in
    // flight.
    backEnd->gate = async::Completion<void>::make();
    auto verifying = async::spawn(executor, model->verify());
    executor.runUntilIdle();
    ASSERT_TRUE(model->working());

    model->setEmail("grace@example.com");
    run(model->send());
    run(model->resend());
    run(model->verify());
    model->changeEmail();
    // Only the first verify reached the back end; the other operations and changeEmail changed
    // nothing.
    EXPECT_THAT(backEnd->calls, ElementsAre("verify 123456"));
    EXPECT_EQ(model->sentTo(), "ada@example.com");

    // Opening the gate lets the verify succeed, which ends the code stage.
    backEnd->gate->finishValue(async::Unit{});
    executor.runUntilIdle();
    ASSERT_TRUE(verifying.isDone());
    EXPECT_FALSE(model->working());
    EXPECT_EQ(model->sentTo(), std::nullopt);
}

TEST_F(EmailSignInModelTest, ChangeEmailReturnsToTheAddressStageKeepingTheAddress) {
    reachCodeStage();
    backEnd->failure = serviceError("form_code_incorrect");
    run(model->verify());
    ASSERT_TRUE(model->error());

    model->changeEmail();
    EXPECT_EQ(model->sentTo(), std::nullopt);
    EXPECT_EQ(model->code(), "");
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->resendAt(), EmailSignInModel::distantPast);
    EXPECT_EQ(model->email(), "ada@example.com");
}

TEST_F(EmailSignInModelTest, TellsObserversEachFieldThatChanged) {
    std::map<Field, int> told;
    // Counts the notifications for each field; the observer stays registered while `subscription`
    // lives.
    auto subscription = model->observe([&](Field field) { ++told[field]; });
    model->setEmail("  ada@example.com");
    run(model->send());

    // working on and off; the typed address replaced by its trimmed form; code and error were
    // already empty.
    EXPECT_EQ(told,
              (std::map<Field, int>{{Field::email, 2}, {Field::working, 2}, {Field::sentTo, 1}, {Field::resendAt, 1}}));
}

// The model is released while its send waits on the gate; once the gate opens, the task still runs
// to its end.
TEST_F(EmailSignInModelTest, AnAnswerArrivingAfterTheModelIsGoneIsDropped) {
    model->setEmail("ada@example.com");
    backEnd->gate = async::Completion<void>::make();
    auto sending = async::spawn(executor, model->send());
    executor.runUntilIdle();

    model.reset();
    backEnd->gate->finishValue(async::Unit{});
    executor.runUntilIdle();
    EXPECT_TRUE(sending.isDone());
}

}  // namespace
}  // namespace ovrin::testing
