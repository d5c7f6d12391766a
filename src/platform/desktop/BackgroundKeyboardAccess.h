#pragma once

#include "core/async/Executor.h"
#include "core/shortcut/ShortcutMonitoring.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ovrin::platform {

// Whether the keyboard can be observed, as last found out. Finding out blocks (a call to the
// accessibility bus that may take half a second, a connection to the X display), and the
// program asks whenever its window is shown or activated, so only the first answer is found
// out on the asking thread, at start-up. From then on each ask answers at once with the last
// finding and has it found out again on a thread of this object's own; a finding that differs
// is reported through `onChanged` on the main executor, where the asker asks again.
class BackgroundKeyboardAccess {
public:
    BackgroundKeyboardAccess(async::Executor& mainExecutor, std::function<KeyboardAccess()> check);
    ~BackgroundKeyboardAccess();

    BackgroundKeyboardAccess(const BackgroundKeyboardAccess&) = delete;
    BackgroundKeyboardAccess& operator=(const BackgroundKeyboardAccess&) = delete;

    // Main executor only.
    KeyboardAccess current();

    // Set before the first current(); called on the main executor.
    std::function<void()> onChanged;

private:
    void checkWhenAsked();

    async::Executor& executor_;
    const std::function<KeyboardAccess()> check_;
    // Lets a finding posted to the main executor know whether this object still exists.
    std::shared_ptr<BackgroundKeyboardAccess*> self_;

    std::mutex mutex_;
    std::condition_variable wake_;
    KeyboardAccess last_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace ovrin::platform
