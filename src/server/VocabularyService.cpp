/*
 * Routes HTTP requests to the health check, the readiness check, the vocabulary of the caller's
 * account, or, when an AccountService is configured, to the account endpoints. answerHeader judges
 * a request from its header alone: it returns a response, or nullopt when the full request is
 * needed by answerFrom. mayWait and mayWaitLong mark requests that can block on the store or on
 * mail, and answered writes one log line per finished request. Vocabulary loads and saves turn
 * store outcomes into 200, 409 or 503, and body or rule failures into 400 or 422. Once draining_
 * is set, readiness answers 503.
 */
#include "server/VocabularyService.h"

#include <cstdio>
#include <mutex>

#include "server/ClientAddress.h"
#include "server/JsonReplies.h"
#include "server/RequestTarget.h"
#include "server/VocabularyRules.h"
#include "server/WireFormat.h"

namespace ovrin::server {

namespace {

namespace http = boost::beast::http;

enum class Endpoint { health, readiness, vocabulary };

// Any other path gives nullopt, which answerHeader turns into 404.
std::optional<Endpoint> endpointAt(std::string_view target) {
    const std::string path = requestPath(target);
    if (path == "/health") {
        return Endpoint::health;
    }
    if (path == "/healthz") {
        return Endpoint::readiness;
    }
    if (path == "/v1/vocabulary") {
        return Endpoint::vocabulary;
    }
    return std::nullopt;
}

// The Allow value sent with a 405; it lists the same methods that allows() accepts.
std::string_view allowedMethods(Endpoint endpoint) {
    return endpoint == Endpoint::vocabulary ? "GET, HEAD, PUT" : "GET, HEAD";
}

// GET and HEAD are accepted on every endpoint and PUT only on /v1/vocabulary, so POST /health gets
// 405 with "GET, HEAD".
bool allows(Endpoint endpoint, http::verb method) {
    return method == http::verb::get || method == http::verb::head ||
        (endpoint == Endpoint::vocabulary && method == http::verb::put);
}

// A 401 carries a challenge naming the Bearer scheme in WWW-Authenticate, as HTTP requires.
HttpResponse unauthorized() {
    HttpResponse response = errorReply(401, "unauthorized", "A valid bearer token is required.");
    response.set(http::field::www_authenticate, "Bearer realm=\"ovrin\"");
    return response;
}

}  // namespace

VocabularyService::VocabularyService(VocabularyStore& store, const BearerTokens& tokens, ServiceOptions options)
    : store_(store), tokens_(tokens), options_(std::move(options)) {}

// Checks run in order: account paths, then the path, the method, the credentials and the media
// type, so an unknown path is 404 even without a token. Health is answered here; readiness and
// authorized vocabulary requests return nullopt and are answered from the full request.
std::optional<HttpResponse> VocabularyService::answerHeader(const HttpRequestHeader& header) {
    if (options_.accounts != nullptr && isAccountPath(requestPath(header.target()))) {
        const auto route = accountRoute(header);
        if (!route) {
            return standardError(404);
        }
        return options_.accounts->answerHeader(*route, header);
    }
    const auto endpoint = endpointAt(header.target());
    if (!endpoint) {
        return standardError(404);
    }
    if (!allows(*endpoint, header.method())) {
        HttpResponse response = standardError(405);
        response.set(http::field::allow, allowedMethods(*endpoint));
        return response;
    }
    if (*endpoint == Endpoint::health) {
        return jsonReply(200, WireFormat::encodeHealth());
    }
    // Left to answerFrom, which queries the store.
    if (*endpoint == Endpoint::readiness) {
        return std::nullopt;
    }
    try {
        // The token lookup may reach the session store, and its failure gives 503 rather than 401.
        if (!accountOf(header)) {
            return unauthorized();
        }
    } catch (const StoreUnavailable& failure) {
        return unavailable(failure);
    }
    if (header.method() == http::verb::put && !isJsonMediaType(header[http::field::content_type])) {
        return errorReply(415, "unsupported_media_type", "The body must be application/json.");
    }
    return std::nullopt;
}

HttpResponse VocabularyService::answer(const HttpRequest& request) { return answerFrom(request, "-"); }

// Repeats the routing on the full request. Any exception that reaches the outer catch is logged
// and becomes 500.
HttpResponse VocabularyService::answerFrom(const HttpRequest& request, std::string_view peer) {
    try {
        if (endpointAt(request.target()) == Endpoint::readiness) {
            return readiness();
        }
        // All X-Forwarded-For fields are collected, because a request can carry several of them.
        if (const auto route = accountRoute(request.base())) {
            std::vector<std::string_view> forwardedFor;
            const auto [first, last] = request.base().equal_range("X-Forwarded-For");
            for (auto field = first; field != last; ++field) {
                forwardedFor.push_back(field->value());
            }
            // Limits count a client as an IPv4 address or an IPv6 /64.
            return options_.accounts->answer(
                *route, request, clientGroup(clientAddress(peer, forwardedFor, options_.trustedProxies)));
        }
        std::optional<std::string> account;
        try {
            account = accountOf(request.base());
        } catch (const StoreUnavailable& failure) {
            return unavailable(failure);
        }
        if (!account) {
            return unauthorized();
        }
        // Any method other than PUT is answered as a load.
        return request.method() == http::verb::put ? save(*account, request.body()) : load(*account);
    } catch (const std::exception& error) {
        log("internal error: " + printable(error.what()));
        return standardError(500);
    }
}

// True for saves, account requests and readiness, which may wait on a lock or a store; a
// vocabulary GET is not included.
bool VocabularyService::mayWait(const HttpRequestHeader& header) const {
    return header.method() == http::verb::put || accountRoute(header).has_value() ||
        endpointAt(header.target()) == Endpoint::readiness;
}

bool VocabularyService::mayWaitLong(const HttpRequestHeader& header) const {
    const auto route = accountRoute(header);
    return route && AccountService::sendsMail(*route);
}

std::optional<AccountRoute> VocabularyService::accountRoute(const HttpRequestHeader& header) const {
    if (options_.accounts == nullptr) {
        return std::nullopt;
    }
    return accountRouteOf(requestPath(header.target()));
}

HttpResponse VocabularyService::refusal(unsigned status) { return standardError(status); }

// Readiness answers of 200 are skipped; every other outcome, even one with no header, is logged as
// method, path, status and duration, with "-" for anything missing.
void VocabularyService::answered(const HttpRequestHeader* header, unsigned status,
                                 std::optional<std::chrono::steady_clock::duration> took) {
    // A balancer asks every few seconds; only the answers that take an instance out are news.
    if (header != nullptr && status == 200 && endpointAt(header->target()) == Endpoint::readiness) {
        return;
    }
    // One line per request, so it is put together in one buffer, without printf.
    std::string line;
    line.reserve(64);
    line += header ? printable(header->method_string()) : "-";
    line += ' ';
    const std::string path = header ? printable(loggablePath(requestPath(header->target()))) : "";
    line += path.empty() ? "-" : path;
    line += ' ';
    line += std::to_string(status);
    line += ' ';
    if (took) {
        // For example, 1,234,567 ns rounds to 1235 µs and prints as 1.235ms, and 5 µs prints as
        // 0.005ms, because the three fraction digits are written one by one with their leading
        // zeros.
        const auto microseconds = std::chrono::round<std::chrono::microseconds>(*took).count();
        line += std::to_string(microseconds / 1000);
        line += '.';
        const auto fraction = microseconds % 1000;
        line += static_cast<char>('0' + fraction / 100);
        line += static_cast<char>('0' + fraction / 10 % 10);
        line += static_cast<char>('0' + fraction % 10);
        line += "ms";
    } else {
        line += '-';
    }
    log(line);
}

// The static mutex keeps concurrent lines on stderr from interleaving; a configured log function
// is called without this lock.
void VocabularyService::log(std::string_view line) const {
    if (options_.log) {
        options_.log(line);
        return;
    }
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

// Exactly one Authorization field is required, so a repeated field is refused rather than one
// being picked. Listed tokens are tried first, and only then the account service's session tokens,
// if it is configured.
std::optional<std::string> VocabularyService::accountOf(const HttpRequestHeader& header) const {
    if (header.count(http::field::authorization) != 1) {
        return std::nullopt;
    }
    const auto credential = bearerCredential(header[http::field::authorization]);
    if (!credential) {
        return std::nullopt;
    }
    if (auto account = tokens_.accountFor(*credential)) {
        return account;
    }
    return options_.accounts != nullptr ? options_.accounts->accountOfToken(*credential) : std::nullopt;
}

HttpResponse VocabularyService::unavailable(const StoreUnavailable& failure) const {
    // The detail is for whoever runs the server; the client only needs to know to retry.
    log("store unavailable: " + printable(failure.what()));
    return errorReply(503, "unavailable", "The vocabulary store is unavailable. Try again later.");
}

// Cheap enough for a balancer to ask every few seconds: one read of a list no account has.
HttpResponse VocabularyService::readiness() {
    // Checked before the store, so a draining instance answers 503 even when the store is fine.
    if (draining_) {
        return jsonReply(503, R"({"status":"draining"})");
    }
    try {
        // Only StoreUnavailable becomes 503 here; any other exception reaches answerFrom's handler
        // and gives 500.
        store_.loadEncoded(std::string());
    } catch (const StoreUnavailable& failure) {
        log("store unavailable: " + printable(failure.what()));
        return jsonReply(503, R"({"status":"unavailable"})");
    }
    return jsonReply(200, R"({"status":"ok"})");
}

// A window of zero or less leaves the field out. With a 600 s window and the clock at T, replies
// carry T + 600 s.
std::optional<std::chrono::system_clock::time_point> VocabularyService::accessExpiresAt() const {
    if (options_.accessWindow <= std::chrono::seconds::zero()) {
        return std::nullopt;
    }
    return options_.clock() + options_.accessWindow;
}

HttpResponse VocabularyService::load(const std::string& account) {
    try {
        return jsonReply(200, WireFormat::encodeVocabulary(store_.loadEncoded(account), accessExpiresAt()));
    } catch (const StoreUnavailable& failure) {
        return unavailable(failure);
    }
}

// Checks run in order: body syntax (400), list rules (422), then the store's revision compare,
// where nullopt means the stored revision differs and gives 409.
HttpResponse VocabularyService::save(const std::string& account, const std::string& body) {
    WireFormat::SaveRequest save;
    try {
        save = WireFormat::decodeSaveRequest(body);
    } catch (const WireFormat::MalformedBody& malformed) {
        return errorReply(400, "bad_request", malformed.what());
    }
    if (const auto problem = VocabularyRules::problem(save.terms)) {
        return errorReply(422, "invalid_vocabulary", *problem);
    }
    try {
        if (const auto stored = store_.save(account, save.revision, save.terms)) {
            return jsonReply(200, WireFormat::encodeVocabulary(*stored, accessExpiresAt()));
        }
        return errorReply(409, "vocabulary_conflict",
                          "The vocabulary changed since revision " + std::to_string(save.revision) +
                              ". Load it again and reapply the change.");
    } catch (const StoreUnavailable& failure) {
        return unavailable(failure);
    }
}

}  // namespace ovrin::server
