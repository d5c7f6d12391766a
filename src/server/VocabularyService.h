#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/BearerTokens.h"
#include "server/VocabularyStore.h"

namespace httplib {
class Request;
class Response;
class Server;
}  // namespace httplib

namespace ovrin::server {

struct ServiceOptions {
    // How long a client may keep using a list it loaded without asking again (the list's
    // `accessExpiresAt`). Zero leaves `accessExpiresAt` out, so clients keep no copy.
    std::chrono::seconds accessWindow{600};
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
    // Receives each line of the log (one per request, and one per store failure); stderr
    // when empty. Lines never hold a token, a header or a body.
    std::function<void(std::string_view)> log;
};

// The HTTP face of the service: GET /health, and GET and PUT /v1/vocabulary for the account
// of the request's bearer token, with the bodies and statuses the desktop client decodes.
// Documented outcomes are 200, 401, 409 and 503; everything the client must not mistake for
// one of them (a malformed or refused body, a body too large) gets a status outside that set.
class VocabularyService {
public:
    static constexpr std::size_t maximumBodySize = 64 * 1024;

    // The store and the tokens must outlive the service.
    VocabularyService(VocabularyStore& store, const BearerTokens& tokens, ServiceOptions options = {});

    // Routes, the body limit, error bodies and the request log, on a server not yet serving.
    void install(httplib::Server& server);

    void log(std::string_view line) const;

private:
    void getVocabulary(const httplib::Request& request, httplib::Response& response);
    void putVocabulary(const httplib::Request& request, httplib::Response& response);
    // The request's account, or nothing after answering 401.
    std::optional<std::string> authorize(const httplib::Request& request, httplib::Response& response) const;
    void answerUnavailable(httplib::Response& response, const StoreUnavailable& failure) const;
    std::optional<std::chrono::system_clock::time_point> accessExpiresAt() const;

    VocabularyStore& store_;
    const BearerTokens& tokens_;
    ServiceOptions options_;
};

}  // namespace ovrin::server
