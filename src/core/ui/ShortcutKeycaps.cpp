/*
 * Maps each shortcut choice to its keycap labels, one label for each key pressed.
 */
#include "core/ui/ShortcutKeycaps.h"

namespace ovrin {

std::vector<std::string_view> shortcutKeycaps(ShortcutChoice choice) {
    switch (choice) {
    case ShortcutChoice::fn: return {"fn"};
    case ShortcutChoice::rightOption: return {"right alt"};
    case ShortcutChoice::controlOptionSpace: return {"control", "alt", "space"};
    }
    // A value outside the three listed choices gets no keycaps.
    return {};
}

}  // namespace ovrin
