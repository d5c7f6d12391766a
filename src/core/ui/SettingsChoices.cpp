/*
 * Works out the settings page's version line, the shortcut choices it lists and the AltGr note,
 * all from plain inputs, so each can be checked without a window.
 */
#include "core/ui/SettingsChoices.h"

namespace ovrin::settings_choices {

std::string versionLine(const std::optional<std::string>& version) {
    const std::string_view shown = version && !version->empty() ? std::string_view(*version) : "development";
    return "Ovrin " + std::string(shown);
}

std::vector<ShortcutChoice> offeredShortcuts(bool fnObservable, ShortcutChoice current) {
    std::vector<ShortcutChoice> offered;
    for (const ShortcutChoice choice : allShortcutChoices())
        if (choice != ShortcutChoice::fn || fnObservable || current == ShortcutChoice::fn) offered.push_back(choice);
    return offered;
}

std::optional<std::string_view> shortcutLayoutNote(bool rightAltTypesCharacters, ShortcutChoice current) {
    // A layout where Right Alt types no characters gets no note, whatever the current key is.
    if (!rightAltTypesCharacters) return std::nullopt;
    return current == ShortcutChoice::rightOption ? altGrChosen : altGrNotDefault;
}

}  // namespace ovrin::settings_choices
