#pragma once

#include "core/async/ManualExecutor.h"

#include <chrono>

namespace ovrin::test {

// Runs a manual executor whose work arrives from real threads (the sound server, a decoder, a
// model's HTTP worker) until `done()` holds or `limit` passes in real time. True when done.
template <typename Done>
bool driveUntil(async::ManualExecutor& executor, Done done,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        executor.runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        executor.waitForWork(std::chrono::milliseconds(10));
    }
}

}  // namespace ovrin::test
