/*
 * Builds the tray menu from top to bottom using the state's four fields, setting each item's title
 * and whether it can be chosen.
 */
#include "core/ui/TrayMenu.h"

namespace ovrin::tray_menu {

std::vector<Item> items(const State& state) {
    std::vector<Item> menu;
    // The phase item is disabled so that it reads as a status line, not as a command.
    menu.push_back({Command::phase, std::string(state.phase), false});
    menu.push_back({Command::openWindow, "Open Ovrin", true});
    if (state.busy) {
        menu.push_back({Command::finishDictation, "Finish dictation", state.recording});
        menu.push_back({Command::cancelDictation, "Cancel dictation", true});
    }
    menu.push_back({Command::copyLastResult, "Copy last result", state.hasLastResult});
    menu.push_back({Command::separator, {}, true});
    menu.push_back({Command::quit, "Quit Ovrin", true});
    return menu;
}

}  // namespace ovrin::tray_menu
