#pragma once

#include <string>
#include <string_view>

namespace ovrin::platform {

// A window's WM_CLASS: the instance name and the class name its program gave it.
struct WindowClass {
    std::string instance;
    std::string className;
};

// WM_CLASS as stored on the window: two strings, each ending in a zero byte.
WindowClass parseWindowClass(std::string_view property);

// Whether the window belongs to a terminal emulator, where Control+V is a key for the program
// inside and the paste is Control+Shift+V. Known by either name, whatever its case.
bool isTerminalWindow(const WindowClass& windowClass);

// Whether the window belongs to an X terminal of the xterm and rxvt lines, which pastes the
// PRIMARY selection with Shift+Insert and hands Control+Shift+V to the program as a literal ^V.
bool pastesPrimaryWithShiftInsert(const WindowClass& windowClass);

}  // namespace ovrin::platform
