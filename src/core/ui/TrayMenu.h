#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// The tray item's menu: which commands it offers and which of them can be chosen, from the
// dictation state alone, so the menu is rebuilt whenever that state moves.
namespace tray_menu {

inline constexpr std::string_view accessibleName = "Ovrin";

enum class Command {
    phase,       // the dictation phase, as a line of text that does nothing
    openWindow,  // brings the main window forward
    finishDictation,
    cancelDictation,
    copyLastResult,
    separator,
    quit,  // cancels any dictation, then ends the program
};

struct Item {
    Command command;
    std::string title;
    bool enabled = true;
    friend bool operator==(const Item&, const Item&) = default;
};

struct State {
    std::string_view phase;
    bool busy = false;
    bool recording = false;
    bool hasLastResult = false;
};

// Top to bottom. Finishing and cancelling appear only while a dictation is busy; finishing needs
// the microphone to be open.
std::vector<Item> items(const State& state);

}  // namespace tray_menu

}  // namespace ovrin
