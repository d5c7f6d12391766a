#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ovrin {

// The keys or chords the user can dictate with. Only names them: which physical events make up
// a press and a release of each is the shortcut monitor's business.
enum class ShortcutChoice { fn, rightOption, controlOptionSpace };

// The persisted form, stored under the settings key "shortcut". Stable across platforms.
std::string_view rawValue(ShortcutChoice choice);
// The name shown to the user wherever the key is mentioned.
std::string_view title(ShortcutChoice choice);
// Exactly one of the three raw values (case-sensitive, no trimming); nothing for any other text.
std::optional<ShortcutChoice> shortcutChoiceFromRaw(std::string_view raw);
// Every choice, in the order the picker lists them.
const std::array<ShortcutChoice, 3>& allShortcutChoices();
// The choice used when nothing valid is stored. Fn is the natural key, but an X11 session never
// sees it, and a default the user cannot press would leave dictation unreachable. Right Alt comes
// next, except where the keyboard layout makes it AltGr: there it types @, € and braces, and every
// one of those would start a dictation, so the chord is the default.
ShortcutChoice defaultShortcutChoice(bool fnObservable, bool rightAltTypesCharacters);

}  // namespace ovrin
