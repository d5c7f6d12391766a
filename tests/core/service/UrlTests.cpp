#include "core/service/Url.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Components in one comparable line: absent parts are "-", present but empty ones are "''".
std::string components(std::string_view text) {
    const auto url = Url::parse(text);
    if (!url) return "invalid";
    const auto show = [](const std::optional<std::string>& part) { return part ? "'" + *part + "'" : "-"; };
    return "scheme '" + url->scheme() + "' user " + show(url->user()) + " password " + show(url->password()) +
        " host " + show(url->host()) + " port " + (url->port() ? std::to_string(*url->port()) : "-") + " path '" +
        url->path() + "' query " + show(url->query()) + " fragment " + show(url->fragment());
}

TEST(Url, SplitsTheComponentsAsWritten) {
    struct Row {
        const char* text;
        const char* expected;
    };
    const Row rows[] = {
        {"https://api.example.com",
         "scheme 'https' user - password - host 'api.example.com' port - path '' query - fragment -"},
        {"HTTPS://API.example.com:8443/a/b/",
         "scheme 'HTTPS' user - password - host 'API.example.com' port 8443 path '/a/b/' query - fragment -"},
        {"http://[::1]:8787", "scheme 'http' user - password - host '[::1]' port 8787 path '' query - fragment -"},
        {"https://me:pw@host/p?q=1#f",
         "scheme 'https' user 'me' password 'pw' host 'host' port - path '/p' query "
         "'q=1' fragment 'f'"},
        {"https://@host", "scheme 'https' user '' password - host 'host' port - path '' query - fragment -"},
        {"https://host?", "scheme 'https' user - password - host 'host' port - path '' query '' fragment -"},
        {"https://host#", "scheme 'https' user - password - host 'host' port - path '' query - fragment ''"},
        {"https:///v1", "scheme 'https' user - password - host '' port - path '/v1' query - fragment -"},
        {"https:/v1", "scheme 'https' user - password - host - port - path '/v1' query - fragment -"},
        {"localhost:8787", "scheme 'localhost' user - password - host - port - path '8787' query - fragment -"},
        {"api.example.com", "scheme '' user - password - host - port - path 'api.example.com' query - fragment -"},
        {"https://host:/x", "scheme 'https' user - password - host 'host' port - path '/x' query - fragment -"},
        {"https://ho%41st/%7E",
         "scheme 'https' user - password - host 'ho%41st' port - path '/%7E' query - fragment -"},
        {"https://host name", "invalid"},
        {"https://hôst", "invalid"},
        {"https://host/%zz", "invalid"},
        {"https://host:65536", "invalid"},
        {"https://host:8a", "invalid"},
        {"https://[::1", "invalid"},
        {"https://[::1]x", "invalid"},
        {"https://a@b@c", "invalid"},
        {"https://host/a b", "invalid"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(components(row.text), row.expected);
    }
}

}  // namespace
