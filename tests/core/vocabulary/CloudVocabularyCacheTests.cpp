/*
 * Checks the cloud vocabulary cache and the date-time parser it is tested with. A cache is built
 * from a vocabulary, an identity and the current time. It keeps the terms but serves them only to
 * the same non-empty identity, and only strictly before an expiry. That expiry is the service's
 * access expiry, capped at five minutes after construction. Expiries the parser rejects leave the
 * cache never usable.
 */
#include "core/vocabulary/CloudVocabularyCache.h"

#include "core/vocabulary/InternetDateTime.h"

#include <gtest/gtest.h>

using namespace ovrin;
using namespace std::chrono;

namespace {

using TimePoint = CloudVocabularyCache::TimePoint;

// 2025-01-31T12:00:00Z.
const TimePoint noon = sys_days(year(2025) / January / 31) + hours(12);

// Every cache below holds the same terms, Ada and Bo, so only the expiry varies.
Vocabulary listExpiring(std::optional<std::string> accessExpiresAt) {
    return Vocabulary{{"Ada", "Bo"}, 3, std::move(accessExpiresAt)};
}

TEST(CloudVocabularyCache, ServesForFiveMinutesAtMostAndNeverPastTheServicesTime) {
    struct Row {
        const char* name;
        std::optional<std::string> accessExpiresAt;
        std::optional<seconds> usableFor;  // nothing: never usable
    };
    const Row rows[] = {
        {"ten minutes ahead: capped at five", "2025-01-31T12:10:00.000Z", seconds(300)},
        {"one minute ahead", "2025-01-31T12:01:00.000Z", seconds(60)},
        {"one minute ahead, written with an offset", "2025-01-31T13:01:00.000+01:00", seconds(60)},
        {"far future", "9999-12-31T23:59:59.999Z", seconds(300)},
        {"already past", "2025-01-31T11:59:00.000Z", std::nullopt},
        {"exactly now", "2025-01-31T12:00:00.000Z", std::nullopt},
        {"missing", std::nullopt, std::nullopt},
        {"without fractional seconds", "2025-01-31T12:01:00Z", std::nullopt},
        {"not a date-time", "tomorrow", std::nullopt},
        {"long ago", "0001-01-01T00:00:00.000Z", std::nullopt},
    };
    // Terms are stored even when the cache can never serve them. Service stops exactly at
    // expiresAt, and one millisecond before is still served.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CloudVocabularyCache cache(listExpiring(row.accessExpiresAt), "base|token", noon);
        EXPECT_EQ(cache.storedTerms(), (std::vector<std::string>{"Ada", "Bo"}));
        if (row.usableFor) {
            EXPECT_EQ(cache.expiresAt(), noon + *row.usableFor);
            EXPECT_TRUE(cache.isAvailable("base|token", noon + *row.usableFor - milliseconds(1)));
            EXPECT_FALSE(cache.isAvailable("base|token", noon + *row.usableFor));
        } else {
            EXPECT_FALSE(cache.isAvailable("base|token", noon));
            EXPECT_TRUE(cache.terms("base|token", noon).empty());
        }
    }
}

// A differing or empty identity gets nothing. A cache built with an empty identity serves no one,
// not even an empty request.
TEST(CloudVocabularyCache, ServesOnlyItsOwnNonEmptyIdentity) {
    const CloudVocabularyCache cache(listExpiring("2025-01-31T12:10:00.000Z"), "base|token", noon);
    EXPECT_EQ(cache.terms("base|token", noon), (std::vector<std::string>{"Ada", "Bo"}));
    EXPECT_TRUE(cache.terms("base|other", noon).empty());
    EXPECT_TRUE(cache.terms("", noon).empty());

    const CloudVocabularyCache anonymous(listExpiring("2025-01-31T12:10:00.000Z"), "", noon);
    EXPECT_FALSE(anonymous.isAvailable("", noon));
}

// A default cache has an empty identity and expires at TimePoint::min, so no identity at any time
// finds it available.
TEST(CloudVocabularyCache, InitialValueServesNobody) {
    const CloudVocabularyCache cache;
    EXPECT_EQ(cache.identity(), "");
    EXPECT_EQ(cache.expiresAt(), TimePoint::min());
    EXPECT_TRUE(cache.storedTerms().empty());
    EXPECT_FALSE(cache.isAvailable("", noon));
    EXPECT_FALSE(cache.isAvailable("base|token", TimePoint::min()));
}

// Fractions beyond microseconds are dropped (.123456789 gives 123456 µs), a −02:30 offset adds
// 2:30 to reach UTC, and second 60 rolls into the next day's midnight. Lower-case t and z are
// read. No fraction, an empty fraction, no zone, an offset without a colon, a space separator, 30
// February, hour 24, a one-digit month, trailing space or empty text are all rejected.
TEST(InternetDateTime, ReadsOnlyDateTimesWithFractionalSeconds) {
    const auto at = [](int h, int m, int s) {
        return InternetDateTime::Microseconds(sys_days(year(2025) / January / 31) + hours(h) + minutes(m) + seconds(s));
    };
    struct Row {
        const char* text;
        std::optional<InternetDateTime::Microseconds> expected;
    };
    const Row rows[] = {
        {"2025-01-31T12:00:00.000Z", at(12, 0, 0)},
        {"2025-01-31T12:00:00.5Z", at(12, 0, 0) + milliseconds(500)},
        {"2025-01-31t12:00:00.123456789z", at(12, 0, 0) + microseconds(123456)},
        {"2025-01-31T12:00:00.000-02:30", at(14, 30, 0)},
        {"2025-01-31T23:59:60.000Z", at(24, 0, 0)},
        {"2025-01-31T12:00:00Z", std::nullopt},
        {"2025-01-31T12:00:00.Z", std::nullopt},
        {"2025-01-31T12:00:00.000", std::nullopt},
        {"2025-01-31T12:00:00.000+0100", std::nullopt},
        {"2025-01-31 12:00:00.000Z", std::nullopt},
        {"2025-02-30T12:00:00.000Z", std::nullopt},
        {"2025-01-31T24:00:00.000Z", std::nullopt},
        {"2025-1-31T12:00:00.000Z", std::nullopt},
        {"2025-01-31T12:00:00.000Z ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(InternetDateTime::parseWithFractionalSeconds(row.text), row.expected);
    }
}

}  // namespace
