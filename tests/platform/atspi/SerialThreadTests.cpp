// The reader's one thread: jobs in order on a thread of their own, and what happens to the jobs
// still waiting when it goes away (each holds a read's answer, which must not be lost).
#include "platform/atspi/SerialThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace ovrin::platform {
namespace {

TEST(SerialThread, RunsJobsInOrderOnOneThreadOfItsOwn) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::promise<void> done;
    {
        SerialThread thread;
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(thread.post([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }));
        }
        ASSERT_TRUE(thread.post([&] { done.set_value(); }));
        done.get_future().wait();
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    for (const auto id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(SerialThread, DestructionFinishesTheJobInHandAndDropsTheRest) {
    // Destroyed by another thread below; it lives until that destruction returns, which waits for
    // the first job.
    auto* thread = new SerialThread();
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<bool> firstFinished{false};
    std::atomic<bool> secondRan{false};
    // What a dropped job holds is let go of, as a read's answer must be.
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watched = held;

    ASSERT_TRUE(thread->post([&, releasing = release.get_future().share()] {
        started.set_value();
        releasing.wait();
        firstFinished = true;
    }));
    ASSERT_TRUE(thread->post([&secondRan, held] { secondRan = true; }));
    held.reset();
    started.get_future().wait();

    std::thread destroying([thread] { delete thread; });
    // Once it refuses new jobs, the destruction has taken the waiting ones.
    while (thread->post([] {})) std::this_thread::yield();
    release.set_value();
    destroying.join();

    EXPECT_TRUE(firstFinished);
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace ovrin::platform
