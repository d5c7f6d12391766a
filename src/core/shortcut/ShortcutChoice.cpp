#include "core/shortcut/ShortcutChoice.h"

namespace ovrin {

namespace {

struct Names {
    ShortcutChoice choice;
    std::string_view raw;
    std::string_view title;
};

// The titles use the Linux names of the keys; the raw values keep the names that are already
// persisted, so stored settings carry over unchanged.
constexpr std::array<Names, 3> names{{
    {ShortcutChoice::fn, "fn", "Fn"},
    {ShortcutChoice::rightOption, "rightOption", "Right Alt"},
    {ShortcutChoice::controlOptionSpace, "controlOptionSpace", "Control + Alt + Space"},
}};

constexpr std::array<ShortcutChoice, 3> all{
    ShortcutChoice::fn,
    ShortcutChoice::rightOption,
    ShortcutChoice::controlOptionSpace,
};

const Names& namesOf(ShortcutChoice choice) {
    for (const auto& entry : names) {
        if (entry.choice == choice) return entry;
    }
    return names.front();  // unreachable for a valid enumerator
}

}  // namespace

std::string_view rawValue(ShortcutChoice choice) { return namesOf(choice).raw; }

std::string_view title(ShortcutChoice choice) { return namesOf(choice).title; }

std::optional<ShortcutChoice> shortcutChoiceFromRaw(std::string_view raw) {
    for (const auto& entry : names) {
        if (entry.raw == raw) return entry.choice;
    }
    return std::nullopt;
}

const std::array<ShortcutChoice, 3>& allShortcutChoices() { return all; }

ShortcutChoice defaultShortcutChoice(bool fnObservable, bool rightAltTypesCharacters) {
    if (fnObservable) return ShortcutChoice::fn;
    return rightAltTypesCharacters ? ShortcutChoice::controlOptionSpace : ShortcutChoice::rightOption;
}

}  // namespace ovrin
