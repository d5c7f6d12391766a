/*
 * Checks that BackgroundKeyboardAccess answers current() with the last finding without waiting for
 * a check in progress. It reports each change once through onChanged after the executor delivers
 * it. The first test blocks its check with HeldCheck to separate asking from finding out. The
 * second test runs the real keyboardAccess check against an Xvfb display and the fake
 * accessibility bus. It counts how many checks ran on a thread other than the asker's.
 */
#include "platform/desktop/BackgroundKeyboardAccess.h"

#include "FakeDesktopServices.h"
#include "TestFolder.h"
#include "XvfbDisplay.h"
#include "core/async/ManualExecutor.h"
#include "platform/desktop/KeyboardAccessCheck.h"
#include "support/DriveExecutor.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using namespace ovrin;
using namespace std::chrono_literals;

namespace background_keyboard_access_tests {

// A check the test holds up and answers.
struct HeldCheck {
    std::mutex mutex;
    std::condition_variable released;
    bool open = true;
    KeyboardAccess answer = KeyboardAccess::accessibilityOff;

    // Blocks the calling thread while the check is held, then returns the answer set by the last
    // hold.
    KeyboardAccess operator()() {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return open; });
        return answer;
    }
    // Closes the gate before the check runs, so a check that starts afterwards waits and then
    // returns next.
    void hold(KeyboardAccess next) {
        std::lock_guard lock(mutex);
        open = false;
        answer = next;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        // Notifies after the lock is released, so the woken check does not block on the mutex at
        // once.
        released.notify_all();
    }
};

TEST(BackgroundKeyboardAccessTest, AnswersAtOnceWithTheLastFindingAndReportsAChange) {
    async::ManualExecutor executor;
    HeldCheck check;
    platform::BackgroundKeyboardAccess access(executor, [&] { return check(); });
    int changes = 0;
    access.onChanged = [&] { ++changes; };
    EXPECT_EQ(access.current(), KeyboardAccess::accessibilityOff);

    // The user turns accessibility on; finding that out takes its time.
    check.hold(KeyboardAccess::allowed);
    // The check is blocked, yet current() returns at once with the previous finding.
    EXPECT_EQ(access.current(), KeyboardAccess::accessibilityOff) << "the ask waited for the check";
    executor.runUntilIdle();
    // Nothing is reported while the check is still held on another thread.
    EXPECT_EQ(changes, 0);

    check.release();
    // Drives the executor until the finished check's change is delivered, for up to 10 s.
    ASSERT_TRUE(test::driveUntil(executor, [&] { return changes > 0; }, 10s)) << "the change was never reported";
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(access.current(), KeyboardAccess::allowed);
}

// The real check (the accessibility bus over D-Bus, the X display) on the object's own thread.
TEST(BackgroundKeyboardAccessTest, TheDesktopsSwitchIsFoundOutOffTheAskingThread) {
    test::ensureCoreApplication();
    test::XvfbDisplay display;
    test::ScopedEnvironment onTheDisplay("DISPLAY", display.name());
    std::optional<test::FakeDesktopServices> services;
    // This is an optional so the service can be destroyed and started again in the other state
    // within the test.
    services.emplace(std::vector{test::FakeDesktopServices::Service::accessibilityOff});

    async::ManualExecutor executor;
    const auto asking = std::this_thread::get_id();
    std::atomic<int> checksElsewhere{0};
    platform::BackgroundKeyboardAccess access(executor, [&] {
        if (std::this_thread::get_id() != asking) ++checksElsewhere;
        return platform::keyboardAccess();
    });
    int changes = 0;
    access.onChanged = [&] { ++changes; };
    EXPECT_EQ(access.current(), KeyboardAccess::accessibilityOff);

    // reset comes before emplace, so the old helper is killed and waited for before the new one
    // asks for org.a11y.Bus.
    services.reset();
    services.emplace(std::vector{test::FakeDesktopServices::Service::accessibilityOn});
    // Each ask has the switch read again, as showing the window does.
    ASSERT_TRUE(test::driveUntil(executor, [&] { return access.current() == KeyboardAccess::allowed; }, 15s));
    EXPECT_EQ(changes, 1);
    // At least one check ran on a thread other than the asking one.
    EXPECT_GE(checksElsewhere.load(), 1);
}

}  // namespace background_keyboard_access_tests
