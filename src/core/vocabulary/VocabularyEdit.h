#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ovrin {

// One change to the user's vocabulary, and the rules every change obeys: how a typed term is
// cleaned and checked, when two terms are the same, and where a term goes. Pure functions over
// lists of terms; nothing here talks to the service or keeps state. The same rules run on the
// vocabulary page before anything is sent and in the sync client against the freshest list.
//
// Lengths are UTF-16 code units. "Exactly equal" is canonical equivalence: a term stored in
// decomposed form is the same text as its composed spelling.
class VocabularyEdit {
public:
    static constexpr std::size_t maximumTermCount = 50;
    static constexpr std::size_t maximumTermLength = 80;

    static constexpr std::string_view invalidTermMessage = "Enter one word or phrase, up to 80 characters.";
    static constexpr std::string_view duplicateMessage = "That term is already in your vocabulary.";
    static constexpr std::string_view fullMessage = "Your vocabulary is full. Remove a term before adding another.";
    static constexpr std::string_view changedElsewhereMessage =
        "This term changed elsewhere. Cancel editing, refresh, then add your revised term.";

    struct Add {
        std::string term;
        friend bool operator==(const Add&, const Add&) = default;
    };
    struct Replace {
        std::string term;
        std::string with;
        friend bool operator==(const Replace&, const Replace&) = default;
    };
    struct Remove {
        std::string term;
        friend bool operator==(const Remove&, const Remove&) = default;
    };
    using Change = std::variant<Add, Replace, Remove>;

    static VocabularyEdit add(std::string term) { return VocabularyEdit(Add{std::move(term)}); }
    static VocabularyEdit replace(std::string term, std::string with) {
        return VocabularyEdit(Replace{std::move(term), std::move(with)});
    }
    static VocabularyEdit remove(std::string term) { return VocabularyEdit(Remove{std::move(term)}); }

    const Change& change() const noexcept { return change_; }

    // The list with this edit applied; `terms` is left as it is. Throws DictationFailure with one
    // of the messages above; checks run in the documented order, so an invalid term is reported
    // before a duplicate, and a duplicate before a full list.
    std::vector<std::string> applying(const std::vector<std::string>& terms) const;

    // The typed term without surrounding white space and line breaks, or DictationFailure with
    // invalidTermMessage when that is empty, longer than the limit or holds a control or format
    // character.
    static std::string cleanedTerm(std::string_view typed);

    // Case-insensitive, accent-sensitive sameness: equal full lower-case forms.
    static bool areDuplicates(std::string_view a, std::string_view b);

    // The form in which duplicates compare equal as plain strings: the full lower case in
    // canonical composition. Lists are checked for duplicates by comparing these keys.
    static std::string samenessKey(std::string_view term);

    // Why a term, taken as it is, is not one that cleanedTerm returns; the first that applies.
    enum class TermFault { none, empty, surroundingWhiteSpace, tooLong, controlOrFormat };
    static TermFault faultOf(std::string_view term);

    // Adds a term learned from the user's correction: fixes the spelling of an existing term
    // that differs only in case, appends a new one while there is room, and otherwise (empty,
    // too long, already spelled so, list full) returns the list unchanged. Never fails. The term
    // arrives as whole words and is used as it is, without trimming.
    static std::vector<std::string> mergingLearned(std::string_view term, const std::vector<std::string>& terms);

    // Element-for-element equality of two lists, each pair compared by canonical equivalence.
    static bool sameTerms(const std::vector<std::string>& a, const std::vector<std::string>& b);

    friend bool operator==(const VocabularyEdit&, const VocabularyEdit&) = default;

private:
    explicit VocabularyEdit(Change change) : change_(std::move(change)) {}
    Change change_;
};

}  // namespace ovrin
