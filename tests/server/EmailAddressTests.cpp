// The form addresses are kept and compared in, and the addresses refused before any mail is sent.
#include <gtest/gtest.h>

#include "server/EmailAddress.h"

namespace ovrin::server {
namespace {

// Surrounding spaces, tabs, CR and LF are trimmed, and only the domain is lowercased. Anything
// that could end or extend a mail header is refused: CRLF, angle brackets, commas, quotes and
// spaces.
TEST(EmailAddressTest, TrimsAndLowersTheDomainOnly) {
    struct Row {
        std::string text;
        std::optional<std::string> kept;
    };
    // Also refused are empty or doubled domain dots, a trailing dot, underscores, non-ASCII bytes,
    // a 65-character local part and a 252-character domain.
    const std::vector<Row> rows = {
        {"jo@example.com", "jo@example.com"},
        {"  Jo.Smith+tag@Example.COM \r\n", "Jo.Smith+tag@example.com"},
        {"\tx@sub-1.example.org", "x@sub-1.example.org"},
        {"jo", std::nullopt},
        {"@example.com", std::nullopt},
        {"jo@", std::nullopt},
        {"jo@@example.com", std::nullopt},
        {"jo smith@example.com", std::nullopt},
        {"jo@example.com\r\nBcc: all@example.com", std::nullopt},
        {"jo@example.com>", std::nullopt},
        {"<jo@example.com", std::nullopt},
        {"jo,ann@example.com", std::nullopt},
        {"\"jo\"@example.com", std::nullopt},
        {"jo@exa mple.com", std::nullopt},
        {"jo@.example.com", std::nullopt},
        {"jo@example..com", std::nullopt},
        {"jo@example.com.", std::nullopt},
        {"jo@ex_ample.com", std::nullopt},
        {"j\xC3\xB6@example.com", std::nullopt},
        {std::string(65, 'a') + "@example.com", std::nullopt},
        {"jo@" + std::string(252, 'a'), std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(normalisedEmail(row.text), row.kept) << row.text;
    }
}

}  // namespace
}  // namespace ovrin::server
