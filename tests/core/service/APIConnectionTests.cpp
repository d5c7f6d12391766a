#include "core/service/APIConnection.h"

#include "core/common/DictationFailure.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

bool accepted(std::string_view url, std::string_view token) {
    const auto parsed = Url::parse(url);
    if (!parsed) throw std::invalid_argument("test URL does not parse: " + std::string(url));
    try {
        APIConnection::validate(*parsed, token);
        return true;
    } catch (const DictationFailure& failure) {
        EXPECT_EQ(failure.text(), APIConnection::invalidEndpointMessage);
        return false;
    }
}

TEST(APIConnection, AcceptsHttpsAnywhereAndPlainHttpOnlyOnThisComputer) {
    struct Row {
        const char* name;
        const char* url;
        bool accepted;
    };
    const Row rows[] = {
        {"https with an ordinary host", "https://api.example.com", true},
        {"https with a port and a path", "https://api.example.com:8443/base/", true},
        {"plain http to the same host", "http://api.example.com", false},
        {"plain http to localhost on any port", "http://localhost:8787", true},
        {"plain http to 127.0.0.1", "http://127.0.0.1:1", true},
        {"plain http to the IPv6 loopback", "http://[::1]:8787", true},
        {"plain http to LOCALHOST (hosts compare exactly)", "http://LOCALHOST", false},
        {"plain http to another loopback address", "http://127.0.0.2", false},
        {"upper-case scheme", "HTTPS://api.example.com", false},
        {"other scheme", "ftp://api.example.com", false},
        {"no host", "https:/v1", false},
        {"empty host", "https:///v1", false},
        {"relative reference", "api.example.com", false},
        {"user information", "https://me@api.example.com", false},
        {"user and password", "https://me:secret@api.example.com", false},
        {"empty user information", "https://@api.example.com", false},
        {"query", "https://api.example.com/?a=1", false},
        {"bare question mark", "https://api.example.com?", false},
        {"fragment", "https://api.example.com/#top", false},
        {"empty fragment", "https://api.example.com#", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(accepted(row.url, "token"), row.accepted);
    }
}

TEST(APIConnection, RefusesBlankTokensAndTokensWithControlOrFormatCharacters) {
    struct Row {
        const char* name;
        std::string token;
        bool accepted;
    };
    const Row rows[] = {
        {"ordinary", "sess_123", true},
        {"spaces at the ends pass", "  sess_123 ", true},
        {"empty", "", false},
        {"spaces only", "   ", false},
        {"line breaks only", "\n\r\n", false},
        {"embedded tab", "sess\t123", false},
        {"trailing newline", "sess_123\n", false},
        {"zero-width joiner", "sess\u200D123", false},
        {"byte-order mark", "\uFEFFsess_123", false},
        {"non-ASCII letters", "séss", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(accepted("https://api.example.com", row.token), row.accepted);
    }
}

TEST(APIConnection, SessionCarriesTheTokenVerbatimAndTheTimeouts) {
    struct NoTransport final : HttpTransport {
        async::Task<HttpResponse> send(HttpRequest) override { throw std::logic_error("no calls expected"); }
    } transport;
    const auto url = *Url::parse("https://api.example.com");
    const auto session = APIConnection::session(url, " sess_123 ", async::seconds(20), transport);
    EXPECT_EQ(session.additionalHeaders(), (HttpHeaders{{"Authorization", "Bearer  sess_123 "}}));
    EXPECT_EQ(session.requestTimeout(), async::seconds(15));
    EXPECT_EQ(session.resourceTimeout(), async::seconds(20));
    EXPECT_THROW(APIConnection::session(url, "\t", async::seconds(20), transport), DictationFailure);
}

}  // namespace
