#include "core/service/ServiceAPI.h"

#include "core/service/DecodingError.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace ovrin;
using namespace ovrin::ServiceAPI;

namespace {

HttpResponse response(int status, std::string body, std::string contentType = "application/json") {
    HttpResponse r{status, {}, std::move(body)};
    if (!contentType.empty()) r.headers.emplace_back("Content-Type", std::move(contentType));
    return r;
}

// An outcome, or the decoding error, as one comparable text.
template <typename Decode>
std::string decoded(Decode decode, const HttpResponse& r) {
    try {
        const auto outcome = decode(r);
        return std::visit(
            [](const auto& value) -> std::string {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, Ok<Vocabulary>>) {
                    std::string text = "200 rev " + std::to_string(value.body.revision) + " [";
                    for (const auto& term : value.body.terms) text += term + ";";
                    text += "]";
                    if (value.body.accessExpiresAt) text += " until " + *value.body.accessExpiresAt;
                    return text;
                } else if constexpr (std::is_same_v<Case, Ok<Health>>) {
                    return "200 healthy";
                } else if constexpr (std::is_same_v<Case, Unauthorized>) {
                    return "401 " + value.message;
                } else if constexpr (std::is_same_v<Case, Unavailable>) {
                    return "503 " + value.message;
                } else if constexpr (std::is_same_v<Case, VocabularyConflict>) {
                    return "409 " + value.message;
                } else {
                    return "undocumented " + std::to_string(value.status);
                }
            },
            outcome);
    } catch (const DecodingError&) {
        return "decoding error";
    }
}

struct Row {
    const char* name;
    HttpResponse response;
    std::string expected;
};

TEST(ServiceAPI, LoadOutcomes) {
    const std::string error = "decoding error";
    const Row rows[] = {
        {"list", response(200, R"({"terms":["Ada","Bo"],"revision":3})"), "200 rev 3 [Ada;Bo;]"},
        {"list with expiry", response(200, R"({"terms":[],"revision":1,"accessExpiresAt":"2025-01-31T12:00:00.000Z"})"),
         "200 rev 1 [] until 2025-01-31T12:00:00.000Z"},
        {"expiry without fraction is still a string",
         response(200, R"({"terms":[],"revision":1,"accessExpiresAt":"soon"})"), "200 rev 1 [] until soon"},
        {"null expiry reads as absent", response(200, R"({"terms":[],"revision":1,"accessExpiresAt":null})"),
         "200 rev 1 []"},
        {"media type with charset", response(200, R"({"terms":[],"revision":1})", "Application/JSON; charset=utf-8"),
         "200 rev 1 []"},
        {"no content type is read as JSON", response(200, R"({"terms":[],"revision":1})", ""), "200 rev 1 []"},
        {"negative and large revisions", response(200, R"({"terms":[],"revision":-9223372036854775808})"),
         "200 rev -9223372036854775808 []"},
        {"extra property", response(200, R"({"terms":[],"revision":1,"owner":"me"})"), error},
        {"missing revision", response(200, R"({"terms":[]})"), error},
        {"missing terms", response(200, R"({"revision":1})"), error},
        {"revision as a string", response(200, R"({"terms":[],"revision":"1"})"), error},
        {"revision with a fraction", response(200, R"({"terms":[],"revision":1.5})"), error},
        {"revision beyond 64 bits", response(200, R"({"terms":[],"revision":9223372036854775808})"), error},
        {"a term that is not a string", response(200, R"({"terms":["Ada",1],"revision":1})"), error},
        {"expiry that is not a string", response(200, R"({"terms":[],"revision":1,"accessExpiresAt":5})"), error},
        {"not an object", response(200, R"([])"), error},
        {"not JSON", response(200, "terms: Ada"), error},
        {"invalid UTF-8", response(200, "{\"terms\":[\"\xff\"],\"revision\":1}"), error},
        {"another media type", response(200, R"({"terms":[],"revision":1})", "text/plain"), error},
        {"problem JSON is another media type",
         response(200, R"({"terms":[],"revision":1})", "application/problem+json"), error},
        {"unauthorized", response(401, R"({"code":"unauthorized","message":"expired"})"), "401 expired"},
        {"unauthorized with another code", response(401, R"({"code":"forbidden","message":"x"})"), error},
        {"unauthorized without message", response(401, R"({"code":"unauthorized"})"), error},
        {"unauthorized with an extra property", response(401, R"({"code":"unauthorized","message":"x","hint":"y"})"),
         error},
        {"unauthorized as HTML", response(401, "<h1>401</h1>", "text/html"), error},
        {"unavailable", response(503, R"({"code":"unavailable","message":"later"})"), "503 later"},
        {"unavailable with the conflict's code", response(503, R"({"code":"vocabulary_conflict","message":"x"})"),
         error},
        {"500 is undocumented; its body is not read", response(500, "<h1>oops</h1>", "text/html"), "undocumented 500"},
        {"302 is undocumented", response(302, "", ""), "undocumented 302"},
        {"409 is undocumented for a load", response(409, R"({"code":"vocabulary_conflict","message":"x"})"),
         "undocumented 409"},
        {"204 is undocumented", response(204, "", ""), "undocumented 204"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decoded(decodeGetVocabulary, row.response), row.expected);
    }
}

TEST(ServiceAPI, SaveOutcomes) {
    const std::string error = "decoding error";
    const Row rows[] = {
        {"stored list", response(200, R"({"terms":["Ada"],"revision":4})"), "200 rev 4 [Ada;]"},
        {"stored list with an extra property", response(200, R"({"terms":["Ada"],"revision":4,"ok":true})"), error},
        {"unauthorized", response(401, R"({"code":"unauthorized","message":"expired"})"), "401 expired"},
        {"conflict", response(409, R"({"code":"vocabulary_conflict","message":"stale"})"), "409 stale"},
        {"conflict with another code", response(409, R"({"code":"conflict","message":"stale"})"), error},
        {"conflict as plain text", response(409, "stale", "text/plain"), error},
        {"unavailable", response(503, R"({"code":"unavailable","message":"later"})"), "503 later"},
        {"400 is undocumented", response(400, R"({"code":"bad_request","message":"x"})"), "undocumented 400"},
        {"500 is undocumented", response(500, ""), "undocumented 500"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decoded(decodeSaveVocabulary, row.response), row.expected);
    }
}

TEST(ServiceAPI, HealthOutcomes) {
    const Row rows[] = {
        {"healthy", response(200, R"({"status":"ok","service":"ovrin-api"})"), "200 healthy"},
        {"another service", response(200, R"({"status":"ok","service":"other"})"), "decoding error"},
        {"not ok", response(200, R"({"status":"degraded","service":"ovrin-api"})"), "decoding error"},
        {"503 is undocumented", response(503, R"({"code":"unavailable","message":"x"})"), "undocumented 503"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decoded(decodeGetHealth, row.response), row.expected);
    }
}

TEST(ServiceAPI, SaveRequestCarriesOnlyRevisionAndTermsWithSortedKeys) {
    const auto base = *Url::parse("https://api.example.com");
    const Vocabulary list{{"Ada", "Zoë \"Z\""}, 12, "2025-01-31T12:00:00.000Z"};
    const auto request = saveVocabularyRequest(base, list);
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.url, "https://api.example.com/v1/vocabulary");
    EXPECT_EQ(headerValue(request.headers, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(headerValue(request.headers, "Accept"), "application/json");
    EXPECT_EQ(request.body.find("accessExpiresAt"), std::string::npos);
    EXPECT_LT(request.body.find("\"revision\""), request.body.find("\"terms\""));
    EXPECT_EQ(nlohmann::json::parse(request.body), (nlohmann::json{{"revision", 12}, {"terms", {"Ada", "Zoë \"Z\""}}}));
    // What is sent reads back as what was meant.
    EXPECT_EQ(Vocabulary::decode(request.body), (Vocabulary{list.terms, 12, std::nullopt}));
}

TEST(ServiceAPI, OperationPathsGoUnderTheBaseURLsOwnPath) {
    struct PathRow {
        const char* base;
        const char* vocabulary;
        const char* health;
    };
    const PathRow rows[] = {
        {"https://api.example.com", "https://api.example.com/v1/vocabulary", "https://api.example.com/health"},
        {"https://api.example.com/", "https://api.example.com/v1/vocabulary", "https://api.example.com/health"},
        {"http://[::1]:8787/ovrin", "http://[::1]:8787/ovrin/v1/vocabulary", "http://[::1]:8787/ovrin/health"},
        {"http://localhost:8787/ovrin/", "http://localhost:8787/ovrin/v1/vocabulary",
         "http://localhost:8787/ovrin/health"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.base);
        const auto base = *Url::parse(row.base);
        EXPECT_EQ(getVocabularyRequest(base).url, row.vocabulary);
        EXPECT_EQ(getVocabularyRequest(base).method, "GET");
        EXPECT_EQ(getHealthRequest(base).url, row.health);
    }
}

}  // namespace
