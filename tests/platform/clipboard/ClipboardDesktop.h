#pragma once

#include "support/DesktopSession.h"
#include "support/QtEventLoop.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <string>

namespace ovrin::test {

// One desktop for the test program, started by the first test that needs it, with the program's
// QGuiApplication on it: Qt's clipboard is the X server's only on the xcb platform (the tests are
// run with the offscreen one). The application goes before the X server it is connected to.
class ClipboardDesktop : public ::testing::Environment {
public:
    static DesktopSession& session() {
        if (!session_) {
            session_ = new DesktopSession();
            qputenv("QT_QPA_PLATFORM", "xcb");
            static int argc = 1;
            static char name[] = "ovrin-clipboard-tests";
            static char* argv[] = {name, nullptr};
            application_ = new QGuiApplication(argc, argv);
        }
        return *session_;
    }

    void TearDown() override {
        delete application_;
        delete session_;
    }

private:
    static inline DesktopSession* session_ = nullptr;
    static inline QGuiApplication* application_ = nullptr;
};

inline const auto* const clipboardDesktop = ::testing::AddGlobalTestEnvironment(new ClipboardDesktop);

// Runs a command to its end while the event loop keeps turning, so that this program goes on
// serving the clipboard and the events the command causes arrive as they would.
inline int runTurningTheLoop(const std::string& command) {
    const pid_t pid = spawnProcess({"/bin/sh", "-c", command});
    int status = -1;
    spinEventLoopUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ovrin::test
