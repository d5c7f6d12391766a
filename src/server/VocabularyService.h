#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/AccountService.h"
#include "server/BearerTokens.h"
#include "server/ConnectionLimits.h"
#include "server/HttpHandler.h"
#include "server/VocabularyStore.h"

namespace ovrin::server {

struct ServiceOptions {
    // How long a client may keep using a list it loaded without asking again (the list's
    // `accessExpiresAt`). Zero leaves `accessExpiresAt` out, so clients keep no copy.
    std::chrono::seconds accessWindow{600};
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
    // Receives each line of the log (one per request, and one per store failure); stderr
    // when empty. Lines never hold a token, a header or a body. Called from several threads.
    std::function<void(std::string_view)> log;
    // Accounts opened by an emailed code, served under /v1/sign-ins, /v1/sign-ups and /v1/session,
    // whose session tokens then open the vocabulary too. None: those paths are not found.
    AccountService* accounts = nullptr;
    // Load balancers whose X-Forwarded-For names the client (see clientAddress()).
    std::vector<std::string> trustedProxies;
};

// The HTTP face of the service: GET /health (the process answers), GET /healthz (it is ready
// for requests: not draining, and the store answers), and GET and PUT /v1/vocabulary for the
// account of the request's bearer token, with the bodies and statuses the desktop client decodes.
// Documented outcomes are 200, 401, 409 and 503; everything the client must not mistake for
// one of them (a malformed or refused body, a body too large) gets a status outside that set.
// Paths, methods and credentials are judged from the header, before any body is read.
class VocabularyService final : public HttpHandler {
public:
    static constexpr std::size_t maximumBodySize = ConnectionLimits::defaultBodyBytes;

    // The store and the tokens must outlive the service.
    VocabularyService(VocabularyStore& store, const BearerTokens& tokens, ServiceOptions options = {});

    std::optional<HttpResponse> answerHeader(const HttpRequestHeader& header) override;
    HttpResponse answer(const HttpRequest& request) override;
    HttpResponse answerFrom(const HttpRequest& request, std::string_view client) override;
    // Saves wait for the write lock (up to the busy timeout); loads never do in write-ahead-log
    // mode, and are answered on the network thread.
    bool mayWait(const HttpRequestHeader& header) const override;
    // Requests that mail a code wait on the relay.
    bool mayWaitLong(const HttpRequestHeader& header) const override;
    HttpResponse refusal(unsigned status) override;
    void answered(const HttpRequestHeader* header, unsigned status,
                  std::optional<std::chrono::steady_clock::duration> took) override;

    void log(std::string_view line) const;

    // From any thread, once serving is ending: /healthz answers 503 from now on, so that a load
    // balancer sends new requests elsewhere while those in flight finish.
    void startDraining() noexcept { draining_ = true; }

private:
    // The account of the request's bearer token (a listed one, or a live session token); nothing
    // for a missing, repeated, malformed or unknown one. Throws StoreUnavailable.
    std::optional<std::string> accountOf(const HttpRequestHeader& header) const;
    // The account endpoint at the request's path, when accounts are served and the path is theirs.
    std::optional<AccountRoute> accountRoute(const HttpRequestHeader& header) const;
    HttpResponse load(const std::string& account);
    HttpResponse save(const std::string& account, const std::string& body);
    HttpResponse unavailable(const StoreUnavailable& failure) const;
    HttpResponse readiness();
    std::optional<std::chrono::system_clock::time_point> accessExpiresAt() const;

    VocabularyStore& store_;
    const BearerTokens& tokens_;
    ServiceOptions options_;
    std::atomic<bool> draining_{false};
};

}  // namespace ovrin::server
