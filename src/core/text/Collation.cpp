#include "core/text/Collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>

namespace ovrin::collation {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// The user's language, except that the "C" locale's collation is plain code point order, which
// is exactly what a person-facing order must not be: there the root collation stands in.
icu::Locale userLocale() {
    const auto& locale = icu::Locale::getDefault();
    if (std::strcmp(locale.getVariant(), "POSIX") == 0) return icu::Locale::getRoot();
    return locale;
}

// Collators are costly to open and not safe to share between threads: one of each per thread.
std::unique_ptr<icu::Collator> makeCollator(icu::Collator::ECollationStrength strength, bool numeric) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(userLocale(), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (!collator) return nullptr;
    collator->setStrength(strength);
    if (numeric) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return collator;
}

// Primary strength: base letters only, so neither case nor accents count.
icu::RuleBasedCollator* searchCollator() {
    thread_local auto collator = makeCollator(icu::Collator::PRIMARY, false);
    return dynamic_cast<icu::RuleBasedCollator*>(collator.get());
}

// Secondary strength: accents count, case does not.
icu::Collator* orderCollator() {
    thread_local auto collator = makeCollator(icu::Collator::SECONDARY, true);
    return collator.get();
}

}  // namespace

bool localizedContains(std::string_view text, std::string_view query) {
    if (query.empty()) return true;
    if (text.empty()) return false;
    const auto pattern = fromUtf8(query);
    const auto target = fromUtf8(text);
    auto* collator = searchCollator();
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        icu::StringSearch search(pattern, target, collator, nullptr, status);
        if (U_SUCCESS(status)) {
            const auto found = search.first(status);
            if (U_SUCCESS(status)) return found != USEARCH_DONE;
        }
    }
    // Without a collator, a case-insensitive match is the best that can be done.
    return icu::UnicodeString(target).foldCase().indexOf(icu::UnicodeString(pattern).foldCase()) >= 0;
}

int localizedCompare(std::string_view a, std::string_view b) {
    auto* collator = orderCollator();
    if (!collator) return icu::UnicodeString(fromUtf8(a)).caseCompare(fromUtf8(b), U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const auto order = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                             icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    return order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
}

}  // namespace ovrin::collation
