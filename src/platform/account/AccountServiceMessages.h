#pragma once

#include "core/service/HttpTransport.h"
#include "core/service/Url.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The account service's requests and answers on the wire. Decoders take any response: a refusal
// (any status but the one expected) becomes an AccountServiceError from its error body; an
// answer that is not what the service documents becomes a DecodingError.
namespace ovrin::platform::AccountServiceMessages {

inline constexpr std::string_view signIns = "/v1/sign-ins";
inline constexpr std::string_view signUps = "/v1/sign-ups";

// The session a verification opened.
struct IssuedSession {
    std::string id;
    std::string secret;
    std::string accountID;
    std::string email;
};

// A sign-in or sign-up: {"id", "status", "email"}, and "session" once complete.
struct Attempt {
    std::string id;
    std::string status;
    std::optional<IssuedSession> session;
};

struct SessionToken {
    std::string token;
    std::chrono::system_clock::time_point expiresAt;
};

// What GET /v1/session says about the session.
struct SessionDescription {
    std::string id;
    std::string accountID;
    std::string email;
};

// POST {collection} with {"email": address}.
HttpRequest startRequest(const Url& service, std::string_view collection, std::string_view address);
// POST {collection}/{id}/code.
HttpRequest codeRequest(const Url& service, std::string_view collection, std::string_view attemptID);
// POST {collection}/{id}/verify with {"code": code}.
HttpRequest verifyRequest(const Url& service, std::string_view collection, std::string_view attemptID,
                          std::string_view code);
// `method` /v1/session or /v1/session/tokens, with the secret as bearer credential.
HttpRequest sessionRequest(const Url& service, std::string method, std::string_view path, std::string_view secret);

Attempt decodeAttempt(const HttpResponse& response);
SessionToken decodeToken(const HttpResponse& response);
SessionDescription decodeSession(const HttpResponse& response);
// Throws the AccountServiceError the body describes, or a DecodingError when it describes none.
[[noreturn]] void throwRefusal(const HttpResponse& response);

}  // namespace ovrin::platform::AccountServiceMessages
