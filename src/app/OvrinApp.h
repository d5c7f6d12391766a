#pragma once

#include <string>
#include <vector>

namespace ovrin::app {

// The desktop application: the tray item and its menu, the main window, the overlay and the
// sounds around the one dictation controller, with every collaborator real. Runs until the user
// quits or the session ends; returns the exit status. `arguments` are the program's own, after
// its name (the local account test's "--fixture-token-file FILE" among them).
int runApplication(int& argc, char** argv, const std::vector<std::string>& arguments);

}  // namespace ovrin::app
