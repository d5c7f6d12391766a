/*
 * Checks routeFor, which maps a shortcut choice, plus whether X11 and input devices are available,
 * to an InputRoute or to nothing. In the table, fn gets no route without devices, and any choice
 * with neither X11 nor devices gets none.
 */
#include "platform/x11/LinuxInputSource.h"

#include <gtest/gtest.h>

namespace ovrin::platform {
namespace {

TEST(InputRoute, EachChoiceIsHeardFromOnePlaceAndFnOnlyFromDevices) {
    struct Case {
        ShortcutChoice choice;
        bool x11;
        bool devices;
        std::optional<InputRoute> route;
    };
    const Case cases[] = {
        {ShortcutChoice::rightOption, true, true, InputRoute{true, true, false}},
        {ShortcutChoice::rightOption, true, false, InputRoute{true, true, false}},
        {ShortcutChoice::rightOption, false, true, InputRoute{false, false, true}},
        {ShortcutChoice::rightOption, false, false, std::nullopt},
        {ShortcutChoice::controlOptionSpace, true, false, InputRoute{true, true, false}},
        {ShortcutChoice::controlOptionSpace, false, true, InputRoute{false, false, true}},
        {ShortcutChoice::fn, true, true, InputRoute{false, true, true}},
        {ShortcutChoice::fn, false, true, InputRoute{false, false, true}},
        {ShortcutChoice::fn, true, false, std::nullopt},
        {ShortcutChoice::fn, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // All rows share one EXPECT_EQ, so the trace labels each failure with its choice and
        // flags.
        SCOPED_TRACE(::testing::Message() << rawValue(c.choice) << " x11=" << c.x11 << " devices=" << c.devices);
        EXPECT_EQ(routeFor(c.choice, c.x11, c.devices), c.route);
    }
}

}  // namespace
}  // namespace ovrin::platform
