/*
 * Serves the account endpoints: email sign-in and sign-up attempts confirmed by a mailed code,
 * sessions held by a bearer secret, and short-lived tokens issued from a session. answerHeader
 * refuses requests from their header alone, before any body is read. answer then routes to the
 * handler and turns a StoreUnavailable into 503. Attempt ids, session secrets and tokens are
 * random values with a kind prefix that are handed to the client. The store receives only their
 * SHA-256 digests, and codes only as codeDigest of attempt id and code.
 */
#include "server/AccountService.h"

#include "server/AccountWire.h"
#include "server/BearerTokens.h"
#include "server/CodeMessage.h"
#include "server/EmailAddress.h"
#include "server/JsonReplies.h"
#include "server/RequestTarget.h"
#include "server/Secrets.h"
#include "server/VocabularyStore.h"
#include "server/WireFormat.h"

namespace ovrin::server {

namespace {

namespace http = boost::beast::http;

constexpr std::string_view signInPrefix = "sia_";
constexpr std::string_view signUpPrefix = "sua_";
// accountOfToken rejects a token without this prefix before any store lookup.
constexpr std::string_view tokenPrefix = "ovt_";
// Long random values: 256 bits for what opens something, 128 for identifiers.
constexpr std::size_t secretBytes = 32;
constexpr std::size_t identifierBytes = 16;

HttpResponse error(unsigned status, std::string_view code, std::string_view message,
                   std::optional<std::string_view> longMessage = std::nullopt) {
    return jsonReply(status, AccountWire::encodeError(code, message, longMessage));
}

// A 401 carries a Bearer challenge, as HTTP requires for that status.
HttpResponse unauthorized() {
    HttpResponse response = error(401, "unauthorized", "Sign in again.",
                                  "The session is unknown, signed out or expired, or no session secret was given.");
    response.set(http::field::www_authenticate, "Bearer realm=\"ovrin\"");
    return response;
}

// An unknown, used, expired or wrongly prefixed attempt all get this one answer, so the reply does
// not tell them apart.
HttpResponse attemptGone() {
    return error(410, "verification_expired", "This sign-in attempt has expired.",
                 "The attempt is unknown, already used or too old. Start again with your email address.");
}

HttpResponse tooManyFailures() {
    return error(429, "too_many_requests", "Too many attempts.",
                 "This attempt has had too many wrong codes. Start again with your email address.");
}

HttpResponse unavailable(std::string_view longMessage) {
    return error(503, "unavailable", "The service is unavailable. Try again later.", longMessage);
}

bool isVerify(AccountEndpoint endpoint) {
    return endpoint == AccountEndpoint::signInVerify || endpoint == AccountEndpoint::signUpVerify;
}

bool takesJsonBody(AccountEndpoint endpoint) {
    return endpoint == AccountEndpoint::signIns || endpoint == AccountEndpoint::signUps || isVerify(endpoint);
}

bool needsSession(AccountEndpoint endpoint) {
    return endpoint == AccountEndpoint::session || endpoint == AccountEndpoint::sessionTokens;
}

// Exactly one Authorization header is accepted. None or several count as no credential, and the
// value must parse as a bearer credential.
std::optional<std::string_view> credentialOf(const HttpRequestHeader& header) {
    if (header.count(http::field::authorization) != 1) {
        return std::nullopt;
    }
    return bearerCredential(header[http::field::authorization]);
}

// The attempt's prefix tells its kind, so that a sign-in id is never looked up as a sign-up's.
bool hasPrefixOf(AttemptKind kind, std::string_view id) {
    return id.starts_with(kind == AttemptKind::signIn ? signInPrefix : signUpPrefix);
}

// A sign-in attempt waits for its code. A sign-up attempt reports missing_requirements instead.
std::string_view statusBeforeVerification(AttemptKind kind) {
    return kind == AttemptKind::signIn ? "needs_code" : "missing_requirements";
}

}  // namespace

AccountService::AccountService(AccountStore& store, CodeMailer& mailer, AccountOptions options, Log log)
    : store_(store), mailer_(mailer), options_(std::move(options)), log_(std::move(log)) {}

// True for the endpoints whose handlers call mailNewCode, which are startSignIn and sendCode.
// startSignUp sends no mail.
bool AccountService::sendsMail(const AccountRoute& route) {
    return route.endpoint == AccountEndpoint::signIns || route.endpoint == AccountEndpoint::signInCode ||
        route.endpoint == AccountEndpoint::signUpCode;
}

// Checks run in the order method (405 with Allow), credential presence (401) and JSON media type
// (415). Only the presence of a credential is checked here; whether the session exists is decided
// in answer.
std::optional<HttpResponse> AccountService::answerHeader(const AccountRoute& route,
                                                         const HttpRequestHeader& header) const {
    const auto method = header.method();
    const bool allowed = route.endpoint == AccountEndpoint::session
        ? method == http::verb::get || method == http::verb::head || method == http::verb::delete_
        : method == http::verb::post;
    if (!allowed) {
        HttpResponse response = error(405, "method_not_allowed", "This method is not allowed here.");
        response.set(http::field::allow, route.endpoint == AccountEndpoint::session ? "GET, HEAD, DELETE" : "POST");
        return response;
    }
    if (needsSession(route.endpoint) && !credentialOf(header)) {
        return unauthorized();
    }
    if (takesJsonBody(route.endpoint) && !isJsonMediaType(header[http::field::content_type])) {
        return error(415, "unsupported_media_type", "The body must be application/json.");
    }
    return std::nullopt;
}

HttpResponse AccountService::answer(const AccountRoute& route, const HttpRequest& request, std::string_view client) {
    try {
        // Session endpoints skip the per-client limit. HEAD and GET both reach showSession, since
        // only DELETE signs out.
        if (needsSession(route.endpoint)) {
            const auto secret = credentialOf(request.base());
            if (!secret) {
                return unauthorized();
            }
            if (route.endpoint == AccountEndpoint::sessionTokens) {
                return issueToken(*secret);
            }
            return request.method() == http::verb::delete_ ? signOut(*secret) : showSession(*secret);
        }
        // Every other request is counted against the client before its body is parsed, so
        // malformed and failed requests use up the allowance too.
        if (auto refused = overLimit("client", client, options_.requestsPerClient, options_.clientWindow)) {
            return std::move(*refused);
        }
        switch (route.endpoint) {
        case AccountEndpoint::signIns: return startSignIn(request);
        case AccountEndpoint::signUps: return startSignUp(request);
        case AccountEndpoint::signInCode: return sendCode(AttemptKind::signIn, route.attemptId);
        case AccountEndpoint::signUpCode: return sendCode(AttemptKind::signUp, route.attemptId);
        case AccountEndpoint::signInVerify: return verify(AttemptKind::signIn, route.attemptId, request);
        case AccountEndpoint::signUpVerify: return verify(AttemptKind::signUp, route.attemptId, request);
        // Session endpoints have already returned above, so no route from accountRouteOf reaches
        // this.
        default: return standardError(404);
        }
    } catch (const StoreUnavailable& failure) {
        log_("store unavailable: " + printable(failure.what()));
        return unavailable("The account store could not answer.");
    }
}

std::optional<std::string> AccountService::accountOfToken(std::string_view token) {
    if (!token.starts_with(tokenPrefix)) {
        return std::nullopt;
    }
    return store_.accountByToken(sha256(token), options_.clock());
}

// The address a sign-in or sign-up names, normalised; or the refusal of a body that names none.
std::variant<std::string, HttpResponse> AccountService::requestedAddress(const HttpRequest& request) {
    std::optional<std::string> email;
    try {
        email = normalisedEmail(AccountWire::decodeOnlyString(request.body(), "email"));
    } catch (const WireFormat::MalformedBody& malformed) {
        return error(400, "bad_request", "The request is malformed.", malformed.what());
    }
    if (!email) {
        return error(422, "form_param_format_invalid", "Enter your email address.",
                     "This is not an email address the service can send a code to.");
    }
    return std::move(*email);
}

HttpResponse AccountService::startSignIn(const HttpRequest& request) {
    auto requested = requestedAddress(request);
    if (auto* refused = std::get_if<HttpResponse>(&requested)) {
        return std::move(*refused);
    }
    const std::string& email = std::get<std::string>(requested);
    const auto account = store_.accountByEmail(email);
    // An unknown address is answered before the per-address limit is counted, so only existing
    // accounts use up that counter.
    if (!account) {
        return error(404, "form_identifier_not_found", "Couldn’t find your account.",
                     "No account has this email address.");
    }
    // The code goes to the address as the account has it, however this request wrote it.
    const std::string& address = account->email;
    if (auto refused = overLimit("email", address, options_.codesPerAddress, options_.codeWindow)) {
        return std::move(*refused);
    }
    const SystemTime now = options_.clock();
    // The raw id goes only to the client. The store keys the attempt by its digest, with an expiry
    // of now plus attemptLifetime.
    const std::string id = std::string(signInPrefix) + randomHex(secretBytes);
    store_.createAttempt(
        NewAttempt{sha256(id), AttemptKind::signIn, address, account->id, now + options_.attemptLifetime}, now);
    // The attempt is created before the mail. If sending fails the client gets 503 and the attempt
    // remains in the store.
    if (auto failed = mailNewCode(id, address)) {
        return std::move(*failed);
    }
    return jsonReply(200, AccountWire::encodeAttempt(id, "needs_code", address));
}

// A sign-up attempt mails nothing and is limited only by the per-client counter in answer. Its
// code is asked for through sendCode.
HttpResponse AccountService::startSignUp(const HttpRequest& request) {
    auto requested = requestedAddress(request);
    if (auto* refused = std::get_if<HttpResponse>(&requested)) {
        return std::move(*refused);
    }
    const std::string& email = std::get<std::string>(requested);
    const SystemTime now = options_.clock();
    const std::string id = std::string(signUpPrefix) + randomHex(secretBytes);
    store_.createAttempt(
        NewAttempt{sha256(id), AttemptKind::signUp, email, std::nullopt, now + options_.attemptLifetime}, now);
    return jsonReply(200, AccountWire::encodeAttempt(id, "missing_requirements", email));
}

HttpResponse AccountService::sendCode(AttemptKind kind, const std::string& attemptId) {
    if (!hasPrefixOf(kind, attemptId)) {
        return attemptGone();
    }
    // The store returns the address only for a live attempt of this kind that is below
    // maximumFailures. A new code then replaces the previous one through setCode.
    const auto email = store_.liveAttemptEmail(sha256(attemptId), kind, options_.clock(), options_.maximumFailures);
    if (!email) {
        return attemptGone();
    }
    if (auto refused = overLimit("email", *email, options_.codesPerAddress, options_.codeWindow)) {
        return std::move(*refused);
    }
    if (auto failed = mailNewCode(attemptId, *email)) {
        return std::move(*failed);
    }
    return jsonReply(200, AccountWire::encodeAttempt(attemptId, statusBeforeVerification(kind), *email));
}

HttpResponse AccountService::verify(AttemptKind kind, const std::string& attemptId, const HttpRequest& request) {
    std::string code;
    try {
        // The body is decoded first, so a malformed body gets 400 even for an unknown attempt.
        code = AccountWire::decodeOnlyString(request.body(), "code");
    } catch (const WireFormat::MalformedBody& malformed) {
        return error(400, "bad_request", "The request is malformed.", malformed.what());
    }
    if (!hasPrefixOf(kind, attemptId)) {
        return attemptGone();
    }
    const SystemTime now = options_.clock();
    // The session secret, session id and a fresh account id are prepared before verify, and the
    // store decides whether to use them. The secret is returned only on complete, and only its
    // digest is stored.
    const std::string secret = "ovs_" + randomHex(secretBytes);
    const NewSession session{"ses_" + randomHex(identifierBytes), sha256(secret), now + options_.sessionIdleLifetime};
    const auto verification = store_.verify(sha256(attemptId), kind, codeDigest(attemptId, code), now,
                                            options_.maximumFailures, session, "acct_" + randomHex(identifierBytes));
    switch (verification.verdict) {
    case CodeVerdict::complete:
        return jsonReply(200, AccountWire::encodeCompleteAttempt(attemptId, *verification.session, secret));
    case CodeVerdict::incorrect:
        return error(422, "form_code_incorrect", "Incorrect code.", "The code does not match the one sent last.");
    case CodeVerdict::codeExpired:
        return error(422, "verification_expired", "This code has expired.",
                     "The code is too old, or none was sent yet. Ask for a new code.");
    case CodeVerdict::tooManyFailures: return tooManyFailures();
    case CodeVerdict::attemptGone: break;
    }
    return attemptGone();
}

// The session is found by its secret's digest. The store is given the token's expiry and a new
// idle deadline for the session, and an unknown or expired session gives 401.
HttpResponse AccountService::issueToken(std::string_view secret) {
    const SystemTime now = options_.clock();
    const std::string token = std::string(tokenPrefix) + randomHex(secretBytes);
    const SystemTime expires = now + options_.tokenLifetime;
    if (!store_.issueToken(sha256(secret), sha256(token), expires, now + options_.sessionIdleLifetime, now)) {
        return unauthorized();
    }
    return jsonReply(200, AccountWire::encodeToken(token, expires));
}

HttpResponse AccountService::showSession(std::string_view secret) {
    const auto session = store_.sessionBySecret(sha256(secret), options_.clock());
    if (!session) {
        return unauthorized();
    }
    return jsonReply(200, AccountWire::encodeSession(*session));
}

// A successful sign-out answers 204 with no body. A secret the store cannot revoke gives 401.
HttpResponse AccountService::signOut(std::string_view secret) {
    if (!store_.revokeSession(sha256(secret), options_.clock())) {
        return unauthorized();
    }
    HttpResponse response;
    response.result(http::status::no_content);
    return response;
}

std::optional<HttpResponse> AccountService::overLimit(std::string_view kind, std::string_view who, int limit,
                                                      std::chrono::seconds window) {
    // Addresses are counted under a digest, so the counters do not keep a list of who asked.
    std::string key(kind);
    key += '\n';
    for (const char c : who) {
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const SystemTime now = options_.clock();
    const auto windowEnds = store_.countUse(sha256(key), limit, window, now);
    if (!windowEnds) {
        return std::nullopt;
    }
    // Retry-After is rounded up to whole seconds with a minimum of 1. A window ending 2.3 s from
    // now gives 3, and one already past gives 1.
    const auto wait = std::chrono::ceil<std::chrono::seconds>(*windowEnds - now);
    HttpResponse response = error(429, "too_many_requests", "Too many requests.",
                                  "Too many codes or attempts in a short time. Wait a moment and try again.");
    response.set(http::field::retry_after, std::to_string(std::max<std::int64_t>(1, wait.count())));
    return response;
}

std::optional<HttpResponse> AccountService::mailNewCode(const std::string& attemptId, const std::string& email) {
    const SystemTime now = options_.clock();
    // The code is stored as a digest bound to the attempt id, valid until now plus codeValidity,
    // and it replaces any earlier code.
    const std::string code = randomCode();
    // Stored before it is sent: a code that arrives must already work.
    store_.setCode(sha256(attemptId), codeDigest(attemptId, code), now + options_.codeValidity);
    try {
        // The message states the validity in whole minutes rounded up, so 90 seconds reads as 2
        // minutes.
        const auto minutes = std::chrono::ceil<std::chrono::minutes>(options_.codeValidity);
        mailer_.send(email, codeMessage(options_.mailFrom, email, code, minutes, now, randomHex(identifierBytes)));
    } catch (const MailFailure& failure) {
        // Neither the address nor the code goes into the log.
        log_("mail not sent: " + printable(failure.what()));
        return unavailable("The code could not be sent. Try again later.");
    }
    return std::nullopt;
}

}  // namespace ovrin::server
