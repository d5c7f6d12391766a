#include "platform/x11/TerminalWindows.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace ovrin::platform {

namespace {

// The instance or class names terminal emulators give their windows, in lower case.
constexpr std::string_view terminalNames[] = {"xterm",
                                              "uxterm",
                                              "urxvt",
                                              "rxvt",
                                              "eterm",
                                              "aterm",
                                              "st",
                                              "st-256color",
                                              "gnome-terminal",
                                              "gnome-terminal-server",
                                              "kgx",
                                              "org.gnome.console",
                                              "ptyxis",
                                              "org.gnome.ptyxis",
                                              "tilix",
                                              "com.gexperts.tilix",
                                              "terminator",
                                              "guake",
                                              "tilda",
                                              "sakura",
                                              "konsole",
                                              "yakuake",
                                              "qterminal",
                                              "deepin-terminal",
                                              "cool-retro-term",
                                              "xfce4-terminal",
                                              "lxterminal",
                                              "mate-terminal",
                                              "terminology",
                                              "alacritty",
                                              "kitty",
                                              "foot",
                                              "footclient",
                                              "wezterm",
                                              "org.wezfurlong.wezterm",
                                              "contour"};

// Terminals whose only paste key is Shift+Insert, from PRIMARY.
constexpr std::string_view primaryPasters[] = {"xterm", "uxterm", "rxvt", "urxvt", "aterm", "eterm"};

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

template <std::size_t count>
bool among(const std::string_view (&names)[count], std::string_view name) {
    return std::any_of(std::begin(names), std::end(names),
                       [&](std::string_view known) { return equalIgnoringCase(name, known); });
}

}  // namespace

WindowClass parseWindowClass(std::string_view property) {
    const auto end = property.find('\0');
    WindowClass parsed;
    parsed.instance = std::string(property.substr(0, end));
    if (end == std::string_view::npos) return parsed;
    const auto rest = property.substr(end + 1);
    parsed.className = std::string(rest.substr(0, rest.find('\0')));
    return parsed;
}

bool isTerminalWindow(const WindowClass& windowClass) {
    return among(terminalNames, windowClass.instance) || among(terminalNames, windowClass.className);
}

bool pastesPrimaryWithShiftInsert(const WindowClass& windowClass) {
    return among(primaryPasters, windowClass.instance) || among(primaryPasters, windowClass.className);
}

}  // namespace ovrin::platform
