#include "server/VocabularyService.h"

#include <cstdio>
#include <mutex>

#include <httplib.h>

#include "server/VocabularyRules.h"
#include "server/WireFormat.h"

namespace ovrin::server {

namespace {

constexpr const char* jsonMediaType = "application/json";
constexpr const char* vocabularyPath = "/v1/vocabulary";

// Requests of one connection are served one after the other on one thread, so the start of
// the request being served is a per-thread value. Requests that fail before routing (a
// malformed request line) have none and are logged without a duration.
thread_local std::optional<std::chrono::steady_clock::time_point> requestStart;

void answer(httplib::Response& response, int status, const std::string& body)
{
    response.status = status;
    response.set_content(body, jsonMediaType);
}

void answerError(httplib::Response& response, int status, std::string_view code, std::string_view message)
{
    answer(response, status, WireFormat::encodeError(code, message));
}

std::string lowercase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool isJson(std::string_view contentType)
{
    std::string_view mediaType = contentType.substr(0, contentType.find(';'));
    while (!mediaType.empty() && (mediaType.back() == ' ' || mediaType.back() == '\t')) {
        mediaType.remove_suffix(1);
    }
    while (!mediaType.empty() && (mediaType.front() == ' ' || mediaType.front() == '\t')) {
        mediaType.remove_prefix(1);
    }
    return lowercase(mediaType) == jsonMediaType;
}

// Request paths come from the network; the log gets them without control characters and
// never longer than a line.
std::string printable(std::string_view text)
{
    constexpr std::size_t longest = 200;
    std::string out;
    for (const char c : text.substr(0, longest)) {
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    }
    if (text.size() > longest) {
        out += "...";
    }
    return out;
}

// Bodies for the statuses the server library answers by itself.
std::pair<std::string_view, std::string_view> errorFor(int status)
{
    switch (status) {
    case 400:
        return {"bad_request", "The request is malformed."};
    case 404:
        return {"not_found", "There is nothing at this path."};
    case 413:
        return {"payload_too_large", "The request body is larger than 64 KiB."};
    case 414:
        return {"uri_too_long", "The request path is too long."};
    default:
        return {"error", "The request failed."};
    }
}

}  // namespace

VocabularyService::VocabularyService(VocabularyStore& store, const BearerTokens& tokens, ServiceOptions options)
    : store_(store)
    , tokens_(tokens)
    , options_(std::move(options))
{
}

void VocabularyService::install(httplib::Server& server)
{
    server.set_payload_max_length(maximumBodySize);

    server.Get("/health", [](const httplib::Request&, httplib::Response& response) {
        answer(response, 200, WireFormat::encodeHealth());
    });
    server.Get(vocabularyPath, [this](const httplib::Request& request, httplib::Response& response) {
        getVocabulary(request, response);
    });
    server.Put(vocabularyPath, [this](const httplib::Request& request, httplib::Response& response) {
        putVocabulary(request, response);
    });
    const auto notAllowed = [](const char* allowed) {
        return [allowed](const httplib::Request&, httplib::Response& response) {
            response.set_header("Allow", allowed);
            answerError(response, 405, "method_not_allowed", "This method is not allowed here.");
        };
    };
    const std::pair<const char*, const char*> allowedMethods[] = {{vocabularyPath, "GET, HEAD, PUT"},
                                                                  {"/health", "GET, HEAD"}};
    for (const auto& [path, allowed] : allowedMethods) {
        server.Post(path, notAllowed(allowed));
        server.Patch(path, notAllowed(allowed));
        server.Delete(path, notAllowed(allowed));
        if (std::string_view(path) != vocabularyPath) {
            server.Put(path, notAllowed(allowed));
        }
    }

    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Called for every status of 400 or more; only fills in the bodies of errors the library
    // answered on its own, and leaves ours alone.
    const httplib::Server::HandlerWithResponse fillInErrorBody = [](const httplib::Request&,
                                                                    httplib::Response& response) {
        if (!response.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        const auto [code, message] = errorFor(response.status);
        answerError(response, response.status, code, message);
        return httplib::Server::HandlerResponse::Handled;
    };
    server.set_error_handler(fillInErrorBody);
    server.set_exception_handler([this](const httplib::Request&, httplib::Response& response,
                                        std::exception_ptr error) {
        std::string what = "unknown exception";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& exception) {
            what = exception.what();
        } catch (...) {
        }
        log("internal error: " + printable(what));
        answerError(response, 500, "internal", "The server failed to answer.");
    });
    server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        char duration[32] = "-";
        if (requestStart) {
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - *requestStart;
            std::snprintf(duration, sizeof duration, "%.3fms", elapsed.count());
        }
        requestStart.reset();
        log(printable(request.method.empty() ? "-" : request.method) + " "
            + printable(request.path.empty() ? "-" : request.path) + " " + std::to_string(response.status) + " "
            + duration);
    });
}

void VocabularyService::log(std::string_view line) const
{
    if (options_.log) {
        options_.log(line);
        return;
    }
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

std::optional<std::string> VocabularyService::authorize(const httplib::Request& request,
                                                        httplib::Response& response) const
{
    std::optional<std::string> account;
    if (request.get_header_value_count("Authorization") == 1) {
        const std::string authorization = request.get_header_value("Authorization");
        if (const auto credential = bearerCredential(authorization)) {
            account = tokens_.accountFor(*credential);
        }
    }
    if (!account) {
        response.set_header("WWW-Authenticate", "Bearer realm=\"ovrin\"");
        answerError(response, 401, "unauthorized", "A valid bearer token is required.");
    }
    return account;
}

void VocabularyService::answerUnavailable(httplib::Response& response, const StoreUnavailable& failure) const
{
    // The detail is for whoever runs the server; the client only needs to know to retry.
    log("store unavailable: " + printable(failure.what()));
    answerError(response, 503, "unavailable", "The vocabulary store is unavailable. Try again later.");
}

std::optional<std::chrono::system_clock::time_point> VocabularyService::accessExpiresAt() const
{
    if (options_.accessWindow <= std::chrono::seconds::zero()) {
        return std::nullopt;
    }
    return options_.clock() + options_.accessWindow;
}

void VocabularyService::getVocabulary(const httplib::Request& request, httplib::Response& response)
{
    const auto account = authorize(request, response);
    if (!account) {
        return;
    }
    try {
        answer(response, 200, WireFormat::encodeVocabulary(store_.load(*account), accessExpiresAt()));
    } catch (const StoreUnavailable& failure) {
        answerUnavailable(response, failure);
    }
}

void VocabularyService::putVocabulary(const httplib::Request& request, httplib::Response& response)
{
    const auto account = authorize(request, response);
    if (!account) {
        return;
    }
    if (!isJson(request.get_header_value("Content-Type"))) {
        answerError(response, 415, "unsupported_media_type", "The body must be application/json.");
        return;
    }
    WireFormat::SaveRequest save;
    try {
        save = WireFormat::decodeSaveRequest(request.body);
    } catch (const WireFormat::MalformedBody& malformed) {
        answerError(response, 400, "bad_request", malformed.what());
        return;
    }
    if (const auto problem = VocabularyRules::problem(save.terms)) {
        answerError(response, 422, "invalid_vocabulary", *problem);
        return;
    }
    try {
        if (const auto stored = store_.save(*account, save.revision, save.terms)) {
            answer(response, 200, WireFormat::encodeVocabulary(*stored, accessExpiresAt()));
        } else {
            answerError(response, 409, "vocabulary_conflict",
                        "The vocabulary changed since revision " + std::to_string(save.revision)
                            + ". Load it again and reapply the change.");
        }
    } catch (const StoreUnavailable& failure) {
        answerUnavailable(response, failure);
    }
}

}  // namespace ovrin::server
