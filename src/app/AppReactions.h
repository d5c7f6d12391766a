#pragma once

#include "core/dictation/DictationModel.h"

#include <functional>

// What the application does to the dictation controller when its window or the application
// itself changes, and for the commands that end it or bring it forward.
namespace ovrin::app::reactions {

// The main window came up: the key listener restarts (a permission may have been granted), the
// overlay goes away, and the vocabulary is loaded afresh.
void windowShown(DictationModel& model);

// The application became active again. A dictation in progress keeps its key listener; the
// vocabulary is reloaded either way.
void becameActive(DictationModel& model);

// "Open Ovrin": the window comes forward and the overlay, which only pointed there, goes.
void openWindow(DictationModel& model, const std::function<void()>& bringWindowForward);

// "Quit Ovrin": the dictation in progress is cancelled and `terminate` runs once it has wound
// down on the main executor (so a clipboard it lent is given back), or after `patience` at the
// latest. Idle, `terminate` runs at once.
inline constexpr async::Duration quitPatience = async::seconds(2);
// How long the program stays after giving the clipboard back on the way out. Clipboard managers
// read a clipboard a moment after it changes; gone sooner, the program would leave them the
// dictation they read before instead of the user's contents.
inline constexpr async::Duration clipboardHandover = async::seconds(1);
void quit(const std::shared_ptr<DictationModel>& model, std::function<void()> terminate);

}  // namespace ovrin::app::reactions
