/*
 * Table-driven checks of the settings choices. The version line falls back to a development label
 * when the version is absent or empty. The fn shortcut is offered first only where the device
 * reports fn or fn is already the stored choice. An AltGr layout picks between two notes by the
 * current shortcut.
 */
#include "core/ui/SettingsChoices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ovrin;
using namespace ovrin::settings_choices;

namespace {

TEST(SettingsChoices, VersionLineNamesTheVersionOrADevelopmentBuild) {
    const struct {
        std::optional<std::string> version;
        std::string expected;
    } cases[] = {
        {"1.4.0", "Ovrin 1.4.0"},
        {"0.1.0-rc.2", "Ovrin 0.1.0-rc.2"},
        {std::nullopt, "Ovrin development"},
        {"", "Ovrin development"},
    };
    // The message prints "(none)" for an absent version, so a failing case can be told apart from
    // the empty one.
    for (const auto& c : cases) EXPECT_EQ(versionLine(c.version), c.expected) << c.version.value_or("(none)");
}

// Keeping a stored fn in the list still shows the current choice on a device that does not report
// fn. The order is always fn, right option, control-option-space.
TEST(SettingsChoices, FnIsOfferedWhereADeviceReportsItOrWhenItIsTheStoredChoice) {
    using enum ShortcutChoice;
    const struct {
        bool fnObservable;
        ShortcutChoice current;
        std::vector<ShortcutChoice> expected;
    } cases[] = {
        {true, rightOption, {fn, rightOption, controlOptionSpace}},
        {true, fn, {fn, rightOption, controlOptionSpace}},
        {false, rightOption, {rightOption, controlOptionSpace}},
        {false, controlOptionSpace, {rightOption, controlOptionSpace}},
        {false, fn, {fn, rightOption, controlOptionSpace}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(offeredShortcuts(c.fnObservable, c.current), c.expected)
            << "observable " << c.fnObservable << ", current " << rawValue(c.current);
}

// Without AltGr there is no note. With AltGr, right option gets altGrChosen and every other choice
// gets altGrNotDefault.
TEST(SettingsChoices, AnAltGrLayoutExplainsTheDefaultOrWhatRightAltCosts) {
    using enum ShortcutChoice;
    const struct {
        bool altGr;
        ShortcutChoice current;
        std::optional<std::string_view> expected;
    } cases[] = {
        {false, rightOption, std::nullopt},
        {false, controlOptionSpace, std::nullopt},
        {true, controlOptionSpace, altGrNotDefault},
        {true, fn, altGrNotDefault},
        {true, rightOption, altGrChosen},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortcutLayoutNote(c.altGr, c.current), c.expected) << c.altGr << " " << rawValue(c.current);
}

}  // namespace
