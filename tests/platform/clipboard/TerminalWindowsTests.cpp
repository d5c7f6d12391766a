// Terminal windows, where the paste is Control+Shift+V, known by their WM_CLASS.
#include "platform/x11/TerminalWindows.h"

#include <gtest/gtest.h>

namespace ovrin::platform {
namespace {

// The explicit lengths keep the zero bytes, which a plain string literal constructor would stop
// at. A missing final zero is tolerated. A property with no zero at all is all instance with an
// empty class, and an empty property gives two empty names.
TEST(TerminalWindows, WmClassIsTwoZeroEndedNames) {
    struct Case {
        std::string property;
        std::string instance, className;
    };
    const Case cases[] = {
        {std::string("xterm\0XTerm\0", 12), "xterm", "XTerm"},
        {std::string("gnome-terminal-server\0Gnome-terminal\0", 37), "gnome-terminal-server", "Gnome-terminal"},
        {std::string("kitty\0kitty", 11), "kitty", "kitty"},  // the last zero missing
        {"only", "only", ""},
        {"", "", ""},
    };
    for (const auto& [property, instance, className] : cases) {
        const auto parsed = parseWindowClass(property);
        EXPECT_EQ(parsed.instance, instance) << property;
        EXPECT_EQ(parsed.className, className) << property;
    }
}

// A match on either the instance or the class name is enough, as "some-launcher" with class XTerm
// shows. Names must match whole, so "xterminal" is no terminal. Only the xterm family and urxvt
// paste PRIMARY with Shift+Insert.
TEST(TerminalWindows, KnownTerminalsByEitherName) {
    // `primary` marks the terminals that paste PRIMARY with Shift+Insert.
    struct Case {
        WindowClass windowClass;
        bool terminal;
        bool primary = false;
    };
    const Case cases[] = {
        {{"xterm", "XTerm"}, true, true},
        {{"uxterm", "UXTerm"}, true, true},
        {{"urxvt", "URxvt"}, true, true},
        {{"gnome-terminal-server", "Gnome-terminal"}, true},
        {{"konsole", "konsole"}, true},
        {{"Alacritty", "Alacritty"}, true},
        {{"kitty", "kitty"}, true},
        {{"foot", "foot"}, true},
        {{"tilix", "Tilix"}, true},
        {{"terminator", "Terminator"}, true},
        {{"xfce4-terminal", "Xfce4-terminal"}, true},
        {{"st-256color", "st-256color"}, true},
        {{"org.wezfurlong.wezterm", "org.wezfurlong.wezterm"}, true},
        {{"some-launcher", "XTerm"}, true, true},  // the class alone is enough
        {{"Navigator", "firefox"}, false},
        {{"gedit", "Gedit"}, false},
        {{"xterminal", "Xterminal"}, false},  // a name that only starts like one
        {{"", ""}, false},
    };
    for (const auto& [windowClass, terminal, primary] : cases) {
        // Both names are streamed on failure, so the failing case can be told apart from the
        // others.
        EXPECT_EQ(isTerminalWindow(windowClass), terminal) << windowClass.instance << " / " << windowClass.className;
        EXPECT_EQ(pastesPrimaryWithShiftInsert(windowClass), primary)
            << windowClass.instance << " / " << windowClass.className;
    }
}

}  // namespace
}  // namespace ovrin::platform
