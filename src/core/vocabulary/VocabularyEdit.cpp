/*
 * Applies one add, replace or remove to a list of terms and holds the checks every change shares.
 * applying picks the helper for the stored variant; each helper copies the input list, checks the
 * change against it and returns the new copy, throwing DictationFailure through refuse when it
 * refuses. cleanedTerm and faultOf decide what counts as a valid typed term, samenessKey and
 * exactlyEqual decide when two terms clash, and mergingLearned gives learned terms a path that
 * never throws.
 */
#include "core/vocabulary/VocabularyEdit.h"

#include "core/common/DictationFailure.h"
#include "core/text/Unicode.h"

#include <algorithm>

namespace ovrin {

namespace {

[[noreturn]] void refuse(std::string_view message) { throw DictationFailure::message(std::string(message)); }

std::string sameness(std::string_view term) { return VocabularyEdit::samenessKey(term); }

bool exactlyEqual(std::string_view a, std::string_view b) { return unicode::canonicallyEqual(a, b); }

template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::vector<std::string> applyAdd(const VocabularyEdit::Add& add, const std::vector<std::string>& terms) {
    // Cleaning runs first, so an invalid term is refused before a duplicate, and the duplicate
    // check runs before the count check, so re-adding an existing term to a full list reports the
    // duplicate.
    auto term = VocabularyEdit::cleanedTerm(add.term);
    const auto key = sameness(term);
    // Keys ignore case but keep accents: "Cafe" clashes with "cafe" but not with "café".
    if (std::any_of(terms.begin(), terms.end(), [&](const std::string& existing) { return sameness(existing) == key; }))
        refuse(VocabularyEdit::duplicateMessage);
    // A list of 49 terms becomes 50; a list already holding 50 refuses.
    if (terms.size() >= VocabularyEdit::maximumTermCount) refuse(VocabularyEdit::fullMessage);
    auto result = terms;
    result.push_back(std::move(term));
    return result;
}

// The replacement is cleaned and checked for clashes before the old term is looked up, so a
// duplicate is reported ahead of a term that has gone.
std::vector<std::string> applyReplace(const VocabularyEdit::Replace& replace, const std::vector<std::string>& terms) {
    auto replacement = VocabularyEdit::cleanedTerm(replace.with);
    const auto key = sameness(replacement);
    // The term being replaced is left out of the check, so a change of case alone is allowed.
    for (const auto& existing : terms) {
        if (!exactlyEqual(existing, replace.term) && sameness(existing) == key)
            refuse(VocabularyEdit::duplicateMessage);
    }
    auto result = terms;
    const auto found = std::find_if(result.begin(), result.end(),
                                    [&](const std::string& existing) { return exactlyEqual(existing, replace.term); });
    // The old term must be matched exactly; if it was renamed or removed since, the change fails
    // instead of becoming an add.
    if (found == result.end()) refuse(VocabularyEdit::changedElsewhereMessage);
    *found = std::move(replacement);
    return result;
}

// Drops every exactly equal copy; a term already gone leaves the list unchanged rather than
// refusing, so a repeated remove still succeeds.
std::vector<std::string> applyRemove(const VocabularyEdit::Remove& remove, const std::vector<std::string>& terms) {
    std::vector<std::string> result;
    std::copy_if(terms.begin(), terms.end(), std::back_inserter(result),
                 [&](const std::string& existing) { return !exactlyEqual(existing, remove.term); });
    return result;
}

}  // namespace

std::vector<std::string> VocabularyEdit::applying(const std::vector<std::string>& terms) const {
    return std::visit(Overloaded{
                          [&](const Add& add) { return applyAdd(add, terms); },
                          [&](const Replace& replace) { return applyReplace(replace, terms); },
                          [&](const Remove& remove) { return applyRemove(remove, terms); },
                      },
                      change_);
}

std::string VocabularyEdit::cleanedTerm(std::string_view typed) {
    // The white space trimmed here is exactly Zs, Zl, Zp, U+0009...U+000D and U+0085.
    auto term = unicode::trimmed(typed);
    if (faultOf(term) != TermFault::none) refuse(invalidTermMessage);
    return term;
}

VocabularyEdit::TermFault VocabularyEdit::faultOf(std::string_view term) {
    const auto trimmed = unicode::trimmed(term);
    if (trimmed.empty()) return TermFault::empty;
    // Trimming shortens the string only when white space surrounds the term, so a size difference
    // is enough: " cat" is 4 bytes, trimmed 3.
    if (trimmed.size() != term.size()) return TermFault::surroundingWhiteSpace;
    if (unicode::utf16Length(term) > maximumTermLength) return TermFault::tooLong;
    const auto points = unicode::codePoints(term);
    if (std::any_of(points.begin(), points.end(), unicode::isControlOrFormat)) return TermFault::controlOrFormat;
    return TermFault::none;
}

// Lower-casing and then composing gives "CAFÉ" typed composed and "café" typed decomposed the same
// key.
std::string VocabularyEdit::samenessKey(std::string_view term) { return unicode::nfc(unicode::lowercased(term)); }

bool VocabularyEdit::areDuplicates(std::string_view a, std::string_view b) {
    return unicode::canonicallyEqual(unicode::lowercased(a), unicode::lowercased(b));
}

std::vector<std::string> VocabularyEdit::mergingLearned(std::string_view term, const std::vector<std::string>& terms) {
    // Only empty and over-length learned terms are dropped here; no trimming or control-character
    // check is done.
    if (term.empty() || unicode::utf16Length(term) > maximumTermLength) return terms;
    const auto key = sameness(term);
    auto result = terms;
    const auto found = std::find_if(result.begin(), result.end(),
                                    [&](const std::string& existing) { return sameness(existing) == key; });
    if (found != result.end()) {
        // A learned correction also fixes the capitalisation of a term already there.
        if (!exactlyEqual(*found, term)) *found = std::string(term);
        return result;
    }
    // A full list keeps its 50 terms and the learned term is silently left out.
    if (result.size() < maximumTermCount) result.emplace_back(term);
    return result;
}

// Order counts: the same terms in another order, or lists of different lengths, compare unequal.
bool VocabularyEdit::sameTerms(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return exactlyEqual(x, y); });
}

}  // namespace ovrin
