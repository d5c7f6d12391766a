#pragma once

#include "core/shortcut/ShortcutChoice.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// What the settings page offers and shows, decided without a window.
namespace settings_choices {

// The line at the foot of the page: "Ovrin 1.2.0", or "Ovrin development" for a build that does
// not know its version (an empty version is no version either).
std::string versionLine(const std::optional<std::string>& version);

// The dictation keys the picker lists, in their declared order. Fn is listed only where an input
// device reports it, since elsewhere it could never be pressed; but a stored Fn stays listed, so
// opening the page never changes the key behind the user's back.
std::vector<ShortcutChoice> offeredShortcuts(bool fnObservable, ShortcutChoice current);

// Where the keyboard layout makes Right Alt AltGr, why it is not the default, or what choosing it
// costs; nothing elsewhere.
std::optional<std::string_view> shortcutLayoutNote(bool rightAltTypesCharacters, ShortcutChoice current);

inline constexpr std::string_view altGrNotDefault =
    "Right Alt is AltGr on your keyboard layout and types characters such as @, € and {, so it is "
    "not the default: holding it to type them would start a dictation.";
inline constexpr std::string_view altGrChosen =
    "Right Alt is AltGr on your keyboard layout: typing @, € or { with it starts and cancels a "
    "dictation. Control + Alt + Space leaves AltGr free.";

}  // namespace settings_choices

}  // namespace ovrin
