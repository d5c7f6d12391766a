#pragma once

#include "core/async/Completion.h"
#include "core/service/HttpTransport.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovrin::testing {

// The vocabulary service in memory, behind the HTTP transport: loads answer the stored list,
// saves at the stored revision replace it and bump the revision, stale saves get a 409. A test
// can play another device (`otherDeviceSaves`), script raw answers, or hold answers back until it
// releases them, and it can read every request that was sent.
class FakeVocabularyService final : public HttpTransport {
public:
    std::vector<std::string> terms;
    std::int64_t revision = 1;
    std::optional<std::string> accessExpiresAt;

    // Runs when a save arrives, before it is judged: the moment another device can get in first.
    std::function<void(FakeVocabularyService&)> beforeSave;
    // Answered in order, instead of the service's own answers, while any are left.
    std::deque<HttpResponse> scripted;
    // Thrown by the next call instead of answering, as a transport failure would be.
    std::exception_ptr failNext;
    // While set, calls wait until the test calls release().
    bool holdsAnswers = false;

    std::vector<HttpRequest> requests;
    // How many calls were abandoned because their task was cancelled.
    int abandoned = 0;

    void otherDeviceSaves(std::vector<std::string> newTerms) {
        terms = std::move(newTerms);
        ++revision;
    }

    int loads() const { return count("GET"); }
    int saves() const { return count("PUT"); }

    std::vector<nlohmann::json> savedBodies() const {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : requests) {
            if (request.method == "PUT") bodies.push_back(nlohmann::json::parse(request.body));
        }
        return bodies;
    }

    void release() {
        auto waiting = std::move(held_);
        held_.clear();
        for (auto& resolver : waiting) resolver.resolve();
    }

    async::Task<HttpResponse> send(HttpRequest request) override {
        requests.push_back(request);
        if (holdsAnswers) {
            auto hold = [this](async::Resolver<void> resolver) { held_.push_back(resolver); };
            try {
                co_await async::fromCallback<void>(hold);
            } catch (const CancellationError&) {
                ++abandoned;
                throw;
            }
        }
        if (failNext) std::rethrow_exception(std::exchange(failNext, nullptr));
        if (!scripted.empty()) {
            auto response = scripted.front();
            scripted.pop_front();
            co_return response;
        }
        if (request.method == "GET") co_return listResponse();
        const auto body = nlohmann::json::parse(request.body);
        if (beforeSave) beforeSave(*this);
        if (body.at("revision").get<std::int64_t>() != revision) {
            co_return json(409, R"({"code":"vocabulary_conflict","message":"stale revision"})");
        }
        terms = body.at("terms").get<std::vector<std::string>>();
        ++revision;
        co_return listResponse();
    }

    static HttpResponse json(int status, std::string body) {
        return HttpResponse{status, {{"Content-Type", "application/json"}}, std::move(body)};
    }

private:
    int count(const char* method) const {
        int n = 0;
        for (const auto& request : requests) n += request.method == method;
        return n;
    }

    HttpResponse listResponse() const {
        nlohmann::json body{{"terms", terms}, {"revision", revision}};
        if (accessExpiresAt) body["accessExpiresAt"] = *accessExpiresAt;
        return json(200, body.dump());
    }

    std::vector<async::Resolver<void>> held_;
};

}  // namespace ovrin::testing
