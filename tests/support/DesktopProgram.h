#pragma once

#include "support/DesktopSession.h"
#include "support/QtEventLoop.h"

#include <QGuiApplication>

#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>

namespace ovrin::test {

// This program as a GUI application on the test desktop (DISPLAY): Qt's clipboard is the X
// server's only on the xcb platform, and tests are run with the offscreen one. Make it after
// the desktop and end it before the desktop's X server.
inline std::unique_ptr<QGuiApplication> makeGuiApplication() {
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "ovrin-tests";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Runs a shell command (xdotool, dbus-send) to its end while the Qt event loop keeps turning, as
// the program's own loop would while the user types: this program goes on serving the clipboard,
// and what the command causes arrives event by event, not in one batch afterwards. Its exit
// status, or -1.
inline int runWhileLoopTurns(const std::string& command) {
    const pid_t pid = spawnProcess({"/bin/sh", "-c", command});
    int status = -1;
    spinEventLoopUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ovrin::test
