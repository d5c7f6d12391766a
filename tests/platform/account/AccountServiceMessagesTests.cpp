/*
 * Checks, without a network, how answers from the account service are decoded and how its requests
 * are built. Hand-made responses go to `decodeAttempt` or `decodeToken`, and the type of the
 * thrown error shows how each answer was classed. A refusal that carries a code becomes an
 * AccountServiceError, while any answer outside the expected JSON shape becomes a DecodingError.
 * The request builders are checked for URL, body and content type.
 */
#include "platform/account/AccountServiceMessages.h"

#include "core/account/AccountServiceError.h"
#include "core/service/DecodingError.h"

#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::platform;
namespace messages = AccountServiceMessages;

namespace {

// Builds a response with no headers, so decoding rests only on the status and body.
HttpResponse answer(int status, std::string body) { return HttpResponse{status, {}, std::move(body)}; }

TEST(AccountServiceMessages, ARefusalCarriesTheServicesCodeAndMessages) {
    try {
        messages::decodeAttempt(answer(422,
                                       R"({"code": "form_code_incorrect", "message": "Wrong code.", )"
                                       R"("longMessage": "That code is not the one we sent."})"));
        FAIL() << "no refusal";
    } catch (const AccountServiceError& error) {
        EXPECT_EQ(error.code(), "form_code_incorrect");
        EXPECT_EQ(error.message(), "Wrong code.");
        EXPECT_EQ(error.longMessage(), "That code is not the one we sent.");
    }
}

TEST(AccountServiceMessages, AnswersOutsideTheDocumentedFormAreDecodingErrors) {
    // A 502 page and a 500 body without a code are both refused as undecodable. An extra key and a
    // session missing its secret are refused too, even with status 200.
    const std::vector<std::pair<const char*, HttpResponse>> cases{
        {"a proxy's error page", answer(502, "<html>Bad gateway</html>")},
        {"an error without a code", answer(500, R"({"message": "oops"})")},
        {"not JSON", answer(200, "sia_1")},
        {"an unknown property", answer(200, R"({"id": "sia_1", "status": "needs_code", "extra": 1})")},
        {"no status", answer(200, R"({"id": "sia_1"})")},
        {"a session without its secret",
         answer(200,
                R"({"id": "sia_1", "status": "complete", "session": {"id": "ses_1", "accountID": "acct_1", )"
                R"("email": "jo@example.com"}})")},
    };
    for (const auto& [what, response] : cases) EXPECT_THROW(messages::decodeAttempt(response), DecodingError) << what;
    // `expiresAt` must be a timestamp, so free text fails to decode.
    EXPECT_THROW(messages::decodeToken(answer(200, R"({"token": "ovt_1", "expiresAt": "in five minutes"})")),
                 DecodingError);
}

TEST(AccountServiceMessages, ACompleteAttemptCarriesItsSessionAndATokenItsExpiry) {
    const auto attempt = messages::decodeAttempt(
        answer(200,
               R"({"id": "sua_1", "status": "complete", "email": "jo@example.com", "session": )"
               R"({"id": "ses_1", "secret": "ovs_1", "accountID": "acct_1", "email": "jo@example.com"}})"));
    ASSERT_TRUE(attempt.session);
    EXPECT_EQ(attempt.session->secret, "ovs_1");
    const auto token =
        messages::decodeToken(answer(200, R"({"token": "ovt_1", "expiresAt": "2025-01-31T12:05:00.123Z"})"));
    // The Z-suffixed time is read to the millisecond, and the .123 fraction survives.
    EXPECT_EQ(token.expiresAt.time_since_epoch(), std::chrono::milliseconds(1738325100123));
}

TEST(AccountServiceMessages, AnAttemptIdIsOnePathSegment) {
    const auto service = *Url::parse("https://accounts.example.com/base/");
    // The slashes in the id are encoded as %2F, so "../" stays inside one segment. The service's
    // /base/ path is kept.
    EXPECT_EQ(messages::codeRequest(service, messages::signIns, "sia_1/../x").url,
              "https://accounts.example.com/base/v1/sign-ins/sia_1%2F..%2Fx/code");
    const auto verify = messages::verifyRequest(service, messages::signUps, "sua_1", "123456");
    EXPECT_EQ(verify.url, "https://accounts.example.com/base/v1/sign-ups/sua_1/verify");
    // The code is sent as compact JSON with a JSON content type.
    EXPECT_EQ(verify.body, R"({"code":"123456"})");
    EXPECT_EQ(headerValue(verify.headers, "Content-Type"), "application/json");
}

}  // namespace
