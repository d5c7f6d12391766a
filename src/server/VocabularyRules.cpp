/*
 * Judges a whole list against the client's per-term rules, its limit on the term count and its
 * sameness key, and reports the first problem it finds as one sentence.
 */
#include "server/VocabularyRules.h"

#include <unordered_map>

#include "core/text/Unicode.h"
#include "core/vocabulary/VocabularyEdit.h"

namespace ovrin::server::VocabularyRules {

namespace {

// An empty string means the term passes; any other text completes the sentence "Term N …".
std::string termProblem(const std::string& term) {
    // The client's strings are always UTF-8; the network's need not be. The toolkit reads
    // ill-formed UTF-8 as U+FFFD, so a term that does not survive the round trip was not UTF-8.
    if (unicode::toUtf8(unicode::toUtf16(term)) != term) {
        return "is not valid UTF-8";
    }
    switch (VocabularyEdit::faultOf(term)) {
    case VocabularyEdit::TermFault::none: return {};
    case VocabularyEdit::TermFault::empty: return "is empty";
    case VocabularyEdit::TermFault::surroundingWhiteSpace: return "starts or ends with white space";
    case VocabularyEdit::TermFault::tooLong:
        return "is longer than " + std::to_string(VocabularyEdit::maximumTermLength) + " UTF-16 code units";
    case VocabularyEdit::TermFault::controlOrFormat: return "contains a control or format character";
    }
    // Reached only for a TermFault value that none of the cases names.
    return "is not a term";
}

}  // namespace

// The count is checked first, then each term in order, so the earliest bad term is reported even
// when a later term repeats an earlier key.
std::optional<std::string> problem(const std::vector<std::string>& terms) {
    if (terms.size() > VocabularyEdit::maximumTermCount) {
        return "A vocabulary holds at most " + std::to_string(VocabularyEdit::maximumTermCount) +
            " terms; this one has " + std::to_string(terms.size()) + ".";
    }
    std::unordered_map<std::string, std::size_t> firstWithKey;
    for (std::size_t index = 0; index < terms.size(); ++index) {
        const std::string number = std::to_string(index + 1);
        if (const std::string reason = termProblem(terms[index]); !reason.empty()) {
            return "Term " + number + " " + reason + ".";
        }
        // emplace keeps the first index stored for a key. If terms 1 and 3 share a key, the third
        // term finds index 0 there and the sentence reads "Terms 1 and 3 are the same term".
        const auto [earlier, added] = firstWithKey.emplace(VocabularyEdit::samenessKey(terms[index]), index);
        if (!added) {
            return "Terms " + std::to_string(earlier->second + 1) + " and " + number +
                " are the same term (case is ignored).";
        }
    }
    return std::nullopt;
}

}  // namespace ovrin::server::VocabularyRules
