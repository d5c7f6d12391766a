#pragma once

#include "core/async/Spawn.h"
#include "platform/async/QtExecutor.h"
#include "platform/atspi/AtspiReader.h"
#include "support/QtEventLoop.h"

#include <chrono>
#include <thread>

namespace ovrin::test {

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

}  // namespace ovrin::test
