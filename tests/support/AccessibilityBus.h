#pragma once

#include "core/async/Spawn.h"
#include "platform/async/QtExecutor.h"
#include "platform/atspi/AtspiReader.h"
#include "support/DesktopSession.h"
#include "support/QtEventLoop.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace ovrin::test {

// Turns the session's accessibility bus on or off (org.a11y.Status IsEnabled); false while no
// launcher owns the bus's name yet.
inline bool setAccessibility(bool enabled) {
    const std::string command = std::string("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                                            "org.freedesktop.DBus.Properties.Set string:org.a11y.Status "
                                            "string:IsEnabled variant:boolean:") +
        (enabled ? "true" : "false") + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The accessibility bus of a test desktop: its launcher started on the session bus, and the bus
// turned on or off (`enabled`) once the launcher answers, before any application starts. The
// launcher, the bus and the registry it started end with it.
class AccessibilityBus {
public:
    explicit AccessibilityBus(const std::filesystem::path& log = {}, bool enabled = true)
        : launcher_(spawnProcess({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, log)) {
        // The launcher takes its bus name a moment after it starts.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (setAccessibility(enabled)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        end();
        throw std::runtime_error("the accessibility bus did not start (is at-spi2-core installed?)");
    }
    ~AccessibilityBus() { end(); }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

private:
    void end() {
        // The bus and the registry are in the launcher's process group.
        if (launcher_ > 0) ::kill(-launcher_, SIGTERM);
        endProcess(launcher_);
    }

    pid_t launcher_;
};

// Waits until the accessibility registry answers. An application that starts before it does
// may never register, and its fields would stay unreadable for the whole test. Needs the Qt
// application object.
inline bool waitForAccessibilityRegistry(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    platform::QtExecutor executor;
    platform::AtspiReader reader;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        auto answer = async::spawn(executor, reader.available());
        spinEventLoopUntil([&] { return answer.isDone(); }, std::chrono::seconds(5));
        if (answer.isDone() && answer.get()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The accessibility bus switched on, with its registry answering, before any application starts.
// On a loaded machine the registry now and then never answers its first launcher; a fresh
// launcher almost always does, so up to three are started before the desktop is given up, as
// the session does with openbox. Needs the Qt application object.
inline std::unique_ptr<AccessibilityBus> startAnsweringAccessibilityBus(const std::filesystem::path& log) {
    for (int attempt = 1;; ++attempt) {
        auto bus = std::make_unique<AccessibilityBus>(log);
        if (waitForAccessibilityRegistry(std::chrono::seconds(10))) return bus;
        if (attempt == 3) throw std::runtime_error("the accessibility registry did not answer");
    }
}

}  // namespace ovrin::test
