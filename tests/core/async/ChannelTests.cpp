/*
 * Exercises Channel<int>, a bounded queue that producers fill with send, which returns false for a
 * refused item, and a consumer empties by awaiting next, which yields an empty optional once the
 * channel has finished. Each consumer is drain, spawned on a ManualExecutor, so it runs only when
 * the test calls runUntilIdle. The bound is a count of items or, with a weigher, the total weight
 * held, and items queued before finish or fail are still delivered.
 */
#include "core/async/Channel.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ovrin;
using namespace ovrin::async;
using namespace std::chrono_literals;

namespace {

struct Drained {
    std::vector<int> items;
    std::string ending;  // "finished", "cancelled" or the error's text
};

// Collects items until next yields nothing, then records how the stream ended. CancellationError
// is caught first so that a cancellation reads as "cancelled" and not as an error's text.
Task<Drained> drain(std::shared_ptr<Channel<int>> channel) {
    Drained drained;
    try {
        while (auto item = co_await channel->next()) drained.items.push_back(*item);
        drained.ending = "finished";
    } catch (const CancellationError&) {
        drained.ending = "cancelled";
    } catch (const std::exception& error) {
        drained.ending = error.what();
    }
    co_return drained;
}

TEST(Channel, RefusesTheNewestItemWhenFullAndKeepsTheQueuedOnes) {
    ManualExecutor executor;
    auto channel = Channel<int>::make(2);
    EXPECT_TRUE(channel->send(1));
    EXPECT_TRUE(channel->send(2));
    EXPECT_FALSE(channel->send(3));
    channel->finish();
    EXPECT_FALSE(channel->send(4));

    auto consumer = spawn(executor, drain(channel));
    executor.runUntilIdle();
    EXPECT_EQ(consumer.get().items, (std::vector<int>{1, 2}));
    EXPECT_EQ(consumer.get().ending, "finished");
}

TEST(Channel, AWeighedChannelIsBoundedByTheWeightItHoldsAndFreesItAsItemsAreTaken) {
    ManualExecutor executor;
    // Each item weighs its own value: 10 may be held at once.
    auto channel = Channel<int>::make(10, [](const int& item) { return static_cast<std::size_t>(item); });
    EXPECT_TRUE(channel->send(4));
    EXPECT_TRUE(channel->send(5));
    // 4 + 5 = 9 is held, so weight 2 would make 11, while weight 1 brings the total to exactly 10,
    // which the bound allows.
    EXPECT_FALSE(channel->send(2)) << "11 is over the bound";
    EXPECT_TRUE(channel->send(1)) << "exactly 10 fits";
    EXPECT_EQ(channel->held(), 10u);

    auto first = [](std::shared_ptr<Channel<int>> from) -> Task<int> { co_return *(co_await from->next()); };
    auto taken = spawn(executor, first(channel));
    executor.runUntilIdle();
    EXPECT_EQ(taken.get(), 4);
    // Taking 4 drops held from 10 to 6, so another 4 fits, back to 10, and then 1 does not.
    EXPECT_EQ(channel->held(), 6u);
    EXPECT_TRUE(channel->send(4)) << "taking an item makes room for its weight";
    EXPECT_FALSE(channel->send(1));
    channel->finish();

    auto consumer = spawn(executor, drain(channel));
    executor.runUntilIdle();
    EXPECT_EQ(consumer.get().items, (std::vector<int>{5, 1, 4}));
    EXPECT_EQ(channel->held(), 0u);
}

TEST(Channel, DeliversQueuedItemsBeforeTheErrorAndOnlyTheFirstEndingCounts) {
    ManualExecutor executor;
    auto channel = Channel<int>::make(8);
    auto consumer = spawn(executor, drain(channel));
    executor.runUntilIdle();
    channel->send(1);
    channel->send(2);
    // fail comes while 1 and 2 are still queued; the consumer receives both before the error's
    // text, and the later finish does not replace the failure.
    channel->fail(std::make_exception_ptr(std::runtime_error("capture failed")));
    channel->finish();
    executor.runUntilIdle();
    EXPECT_EQ(consumer.get().items, (std::vector<int>{1, 2}));
    EXPECT_EQ(consumer.get().ending, "capture failed");
}

TEST(Channel, CancellingAWaitingConsumerEndsItsWaitButKeepsLaterItems) {
    ManualExecutor executor;
    auto channel = Channel<int>::make(4);
    auto consumer = spawn(executor, drain(channel));
    executor.runUntilIdle();
    // The consumer is already parked in next when cancelled, so it ends cancelled and the item
    // sent afterwards stays queued, size 1, for the second consumer.
    consumer.cancel();
    channel->send(9);
    executor.runUntilIdle();
    EXPECT_EQ(consumer.get().ending, "cancelled");
    EXPECT_TRUE(consumer.get().items.empty());
    EXPECT_EQ(channel->size(), 1u);

    auto second = spawn(executor, drain(channel));
    channel->finish();
    executor.runUntilIdle();
    EXPECT_EQ(second.get().items, (std::vector<int>{9}));
}

// Producers on their own threads race a consumer that runs on the test thread. Every item is
// either refused at send or received exactly once, and each producer's items keep their order.
TEST(Channel, ManyProducersOnThreadsLoseNothingSilently) {
    ManualExecutor executor;
    // 4 producers × 5000 items make 20000 sends against room for 128, so refusals are expected and
    // the count check allows for them.
    constexpr int producers = 4, perProducer = 5000;
    auto channel = Channel<int>::make(128);
    auto consumer = spawn(executor, drain(channel));
    std::atomic<int> refused{0};
    std::atomic<int> running{producers};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                if (!channel->send(p * perProducer + i)) ++refused;
            // Only the last producer to finish, counted down by running, calls finish, so finish
            // follows every send.
            if (--running == 0) channel->finish();
        });
    }
    // The consumer runs only here, on the test thread: waitForWork waits up to 10 ms for posted
    // work, and runUntilIdle runs it, until drain has seen finish.
    while (!consumer.isDone()) {
        executor.waitForWork(10ms);
        executor.runUntilIdle();
    }
    for (auto& thread : threads) thread.join();

    const auto& received = consumer.get().items;
    EXPECT_EQ(consumer.get().ending, "finished");
    EXPECT_EQ(static_cast<int>(received.size()) + refused.load(), producers * perProducer);
    std::vector<int> last(producers, -1);
    for (int item : received) {
        // Items are p * 5000 + i, so dividing by 5000 recovers the producer; 12345, for example,
        // is producer 2's item 2345, and it must exceed that producer's previous item.
        const int producer = item / perProducer;
        EXPECT_GT(item, last[producer]);
        last[producer] = item;
    }
}

}  // namespace
