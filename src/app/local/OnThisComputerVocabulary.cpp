/*
 * Answers vocabulary requests inside the process. Routing, the transport the program uses, sends
 * each request under baseURL to a Service and every other request to the network transport. The
 * Service turns the client's request into a Beast message, runs it through VocabularyService over
 * an SQLite store on its own serial thread, and converts the reply back. Routing holds the Service
 * only weakly, so once the owning OnThisComputerVocabulary is destroyed, local requests fail as
 * cannot-connect while network requests still pass.
 */
#include "app/local/OnThisComputerVocabulary.h"

#include "core/async/Completion.h"
#include "core/service/HttpError.h"
#include "platform/atspi/SerialThread.h"
#include "server/BearerTokens.h"
#include "server/SqliteVocabularyStore.h"
#include "server/VocabularyService.h"

#include <openssl/rand.h>

#include <boost/beast/http/verb.hpp>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace ovrin::app {

namespace {

namespace http = boost::beast::http;

constexpr std::string_view account = "on-this-computer";

// Takes 32 bytes from OpenSSL and writes each as two lowercase hex digits, high nibble first, so
// the token is 64 characters long; a byte 0xA7 gives "a7". It throws when OpenSSL cannot supply
// the bytes.
std::string randomToken() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the local token");
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        token.push_back(hex[byte >> 4]);
        token.push_back(hex[byte & 0xF]);
    }
    return token;
}

// Only absolute paths count: an XDG_DATA_HOME or HOME that does not start with '/' is skipped, and
// with neither the result is the empty path.
std::filesystem::path dataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::filesystem::path(home) / ".local" / "share";
    return {};
}

}  // namespace

// The store, the token and the service, shared with requests still running on workers.
class OnThisComputerVocabulary::Service {
public:
    // file_ and token_ are declared before store_ and tokens_, which are built from them;
    // reordering the members would hand those constructors unset values.
    explicit Service(std::filesystem::path file)
        : file_(std::move(file)), token_(randomToken()), store_(file_),
          tokens_(server::BearerTokens::parse(token_ + " " + std::string(account), "the local token")),
          service_(store_, tokens_, serviceOptions()) {}

    const std::string& token() const { return token_; }

    // Runs on a worker: SQLite may wait for the disk.
    HttpResponse answer(const HttpRequest& request) {
        const auto target = request.url.substr(baseURL.size());
        server::HttpRequest message;
        message.method(http::string_to_verb(request.method));
        message.target(target.empty() ? "/" : target);
        message.version(11);
        for (const auto& [name, value] : request.headers) message.set(name, value);
        message.body() = request.body;
        message.prepare_payload();

        // The lock is held through the service call as well, so requests reaching this on
        // different workers are answered one at a time. A failed folder creation leaves
        // folderReady_ false, and the next request tries again.
        std::lock_guard lock(folderMutex_);
        ensureFolder();
        auto reply = service_.answerHeader(message.base());
        // When answerHeader produces a reply from the header alone, answer is not called.
        if (!reply) reply = service_.answer(message);
        HttpResponse response;
        response.status = static_cast<int>(reply->result_int());
        for (const auto& field : *reply) response.headers.emplace_back(field.name_string(), field.value());
        response.body = reply->body();
        return response;
    }

    // Posts `work` to the store's thread; false when the store is closing.
    bool post(std::function<void()> work) { return thread_.post(std::move(work)); }

private:
    static server::ServiceOptions serviceOptions() {
        server::ServiceOptions options;
        // The list is on this computer: there is no reason to keep a copy of it elsewhere.
        options.accessWindow = std::chrono::seconds(0);
        // Requests are the program's own; a line per request would only fill the journal.
        options.log = [](std::string_view) {};
        return options;
    }

    void ensureFolder() {
        if (folderReady_) return;
        std::error_code error;
        std::filesystem::create_directories(file_.parent_path(), error);
        folderReady_ = !error;
    }

    std::filesystem::path file_;
    std::string token_;
    server::SqliteVocabularyStore store_;
    server::BearerTokens tokens_;
    server::VocabularyService service_;
    std::mutex folderMutex_;
    bool folderReady_ = false;
    // Last, so it is joined first: the request in hand still has the store.
    platform::SerialThread thread_;
};

class OnThisComputerVocabulary::Routing final : public HttpTransport {
public:
    Routing(std::weak_ptr<Service> service, std::shared_ptr<HttpTransport> network)
        : service_(std::move(service)), network_(std::move(network)) {}

    async::Task<HttpResponse> send(HttpRequest request) override {
        if (!isLocal(request.url)) co_return co_await network_->send(std::move(request));
        // The local shared pointer keeps the Service alive until the reply arrives. Once the owner
        // is gone, the lock fails and the request is refused as closed.
        auto service = service_.lock();
        if (!service) throw closed();
        // The job holds the service by address: the service joins its thread before it goes.
        auto begin = [&](async::Resolver<HttpResponse> resolver) {
            auto* answering = service.get();
            // The resolver is copied into the job. An exception from answer rejects the awaited
            // task instead of escaping the thread.
            const bool posted = answering->post([answering, request = std::move(request), resolver] {
                try {
                    resolver.resolve(answering->answer(request));
                } catch (...) {
                    resolver.reject(std::current_exception());
                }
            });
            // A post refused by a closing thread never runs the job, so the resolver is rejected
            // here; otherwise the caller would wait forever.
            if (!posted) resolver.reject(closed());
        };
        co_return co_await async::fromCallback<HttpResponse>(begin);
    }

private:
    static HttpError closed() {
        return HttpError(HttpError::Kind::cannotConnect, "the vocabulary on this computer is closed");
    }

    static bool isLocal(std::string_view url) {
        return url.starts_with(baseURL) && (url.size() == baseURL.size() || url[baseURL.size()] == '/');
    }

    std::weak_ptr<Service> service_;
    std::shared_ptr<HttpTransport> network_;
};

std::filesystem::path OnThisComputerVocabulary::defaultFile() {
    const auto home = dataHome();
    if (home.empty()) return {};
    return home / "ovrin" / "vocabulary-on-this-computer.sqlite3";
}

OnThisComputerVocabulary::OnThisComputerVocabulary(std::filesystem::path file, std::shared_ptr<HttpTransport> network)
    : service_(std::make_shared<Service>(std::move(file))),
      transport_(std::make_shared<Routing>(service_, std::move(network))) {}

OnThisComputerVocabulary::~OnThisComputerVocabulary() = default;

const std::string& OnThisComputerVocabulary::token() const { return service_->token(); }

std::shared_ptr<HttpTransport> OnThisComputerVocabulary::transport() const { return transport_; }

}  // namespace ovrin::app
