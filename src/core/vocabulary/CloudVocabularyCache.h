#pragma once

#include "core/service/Vocabulary.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// The session controller's in-memory copy of an account's terms, so that a dictation can use
// them without asking the service each time. A plain value, replaced whole after each load and
// never written anywhere. A copy serves only the identity it was loaded for, for at most five
// minutes and never past the time the service allowed; a list without that time never serves.
// Time is always passed in: the cache reads no clock.
class CloudVocabularyCache {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static constexpr std::chrono::seconds maximumAge{300};

    // The initial value: no identity, expired since the distant past, no terms.
    CloudVocabularyCache() = default;
    CloudVocabularyCache(const Vocabulary& vocabulary, std::string identity, TimePoint now);

    const std::string& identity() const noexcept { return identity_; }
    TimePoint expiresAt() const noexcept { return expiresAt_; }
    const std::vector<std::string>& storedTerms() const noexcept { return storedTerms_; }

    // True when `identity` is not empty, is the cache's own, and `now` is before the expiry.
    bool isAvailable(std::string_view identity, TimePoint now) const;
    // The stored terms when available, else none.
    std::vector<std::string> terms(std::string_view identity, TimePoint now) const;

private:
    std::string identity_;
    TimePoint expiresAt_ = TimePoint::min();
    std::vector<std::string> storedTerms_;
};

}  // namespace ovrin
