#include "core/vocabulary/CloudVocabularyCache.h"

#include "core/vocabulary/InternetDateTime.h"

#include <algorithm>

namespace ovrin {

namespace {

// The service's own limit on reuse, or the distant past when it gave none that can be read.
CloudVocabularyCache::TimePoint serviceExpiry(const Vocabulary& vocabulary, CloudVocabularyCache::TimePoint cap) {
    using TimePoint = CloudVocabularyCache::TimePoint;
    if (!vocabulary.accessExpiresAt) return TimePoint::min();
    const auto parsed = InternetDateTime::parseWithFractionalSeconds(*vocabulary.accessExpiresAt);
    if (!parsed) return TimePoint::min();
    // Compared in microseconds first: years far from now do not fit the clock's nanoseconds.
    const auto capMicroseconds = std::chrono::time_point_cast<std::chrono::microseconds>(cap);
    if (*parsed >= capMicroseconds) return cap;
    const auto earliest = std::chrono::time_point_cast<std::chrono::microseconds>(TimePoint::min());
    if (*parsed <= earliest) return TimePoint::min();
    return std::chrono::time_point_cast<TimePoint::duration>(*parsed);
}

}  // namespace

CloudVocabularyCache::CloudVocabularyCache(const Vocabulary& vocabulary, std::string identity, TimePoint now)
    : identity_(std::move(identity)), expiresAt_(serviceExpiry(vocabulary, now + maximumAge)),
      storedTerms_(vocabulary.terms) {}

bool CloudVocabularyCache::isAvailable(std::string_view identity, TimePoint now) const {
    return !identity.empty() && identity == identity_ && expiresAt_ > now;
}

std::vector<std::string> CloudVocabularyCache::terms(std::string_view identity, TimePoint now) const {
    if (!isAvailable(identity, now)) return {};
    return storedTerms_;
}

}  // namespace ovrin
