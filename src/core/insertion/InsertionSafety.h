#pragma once

#include <optional>
#include <string_view>

namespace ovrin::InsertionSafety {

// What the caller established about the destination right before a paste, compared with what it
// captured at the key press.
struct Facts {
    bool sameApp = false;
    bool sameField = false;
    bool sameSelection = false;
    bool userEdited = false;
    bool secureField = false;
    bool sameContent = false;
};

// Why the paste may not go ahead, for the log, in the words a person reading it needs; nothing
// when it may. The most telling fact comes first: a password field before a moved caret.
constexpr std::optional<std::string_view> firstRefusal(const Facts& facts) {
    if (facts.secureField) return "the field is a password field";
    if (!facts.sameApp) return "another application is in front";
    if (!facts.sameField) return "focus moved to another element";
    if (facts.userEdited) return "the user typed or clicked after the key press";
    if (!facts.sameSelection) return "the caret or selection moved";
    if (!facts.sameContent) return "the field's text changed";
    return std::nullopt;
}

// Whether a dictation may be pasted into its destination: only when nothing about the destination
// moved, the user typed nothing of their own meanwhile, and the field is not a password field.
constexpr bool canInsert(const Facts& facts) { return !firstRefusal(facts); }

}  // namespace ovrin::InsertionSafety
