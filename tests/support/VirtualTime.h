#pragma once

#include "core/async/ManualExecutor.h"

#include <chrono>

namespace ovrin::test {

// The manual executor's virtual clock, in seconds since it started.
inline double elapsedSeconds(const async::ManualExecutor& executor) {
    return std::chrono::duration<double>(executor.now().time_since_epoch()).count();
}

}  // namespace ovrin::test
