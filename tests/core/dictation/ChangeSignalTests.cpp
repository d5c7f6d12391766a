/*
 * Pins down how ChangeSignal delivers notifications: observers run in subscription order, and the
 * Subscription returned by subscribe() removes its observer when reset, replaced or destroyed.
 * Most tests change subscriptions from inside notify(): an observer removed by an earlier one is
 * skipped, an observer may end itself, and one added mid-notification hears only later
 * notifications. A Subscription may also outlive its signal, and resetting or destroying it
 * afterwards is expected to work.
 */
#include "core/dictation/ChangeSignal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ovrin {
namespace {

using ::testing::ElementsAre;
using Signal = ChangeSignal<int>;

TEST(ChangeSignal, TellsEveryObserverInSubscriptionOrder) {
    Signal signal;
    std::vector<std::string> heard;
    auto first = signal.subscribe([&](const int& change) { heard.push_back("first " + std::to_string(change)); });
    auto second = signal.subscribe([&](const int& change) { heard.push_back("second " + std::to_string(change)); });
    signal.notify(7);
    EXPECT_THAT(heard, ElementsAre("first 7", "second 7"));
}

// `second` is declared before `first` so the first lambda can capture it by reference. It is reset
// before its turn in notify(1), so "second" is never heard.
TEST(ChangeSignal, AnObserverRemovedDuringANotificationIsNotToldAnyMore) {
    Signal signal;
    std::vector<std::string> heard;
    Signal::Subscription second;
    auto first = signal.subscribe([&](const int&) {
        heard.emplace_back("first");
        second.reset();
    });
    second = signal.subscribe([&](const int&) { heard.emplace_back("second"); });
    signal.notify(1);
    signal.notify(2);
    EXPECT_THAT(heard, ElementsAre("first", "first"));
}

// Three calls: notify(1) reaches both observers, then notify(2) reaches only `other`, because
// `self` ended itself during the first notification.
TEST(ChangeSignal, AnObserverMayEndItsOwnSubscriptionWhileBeingTold) {
    Signal signal;
    int calls = 0;
    Signal::Subscription self;
    self = signal.subscribe([&](const int&) {
        ++calls;
        self.reset();
    });
    auto other = signal.subscribe([&](const int&) { ++calls; });
    signal.notify(1);
    signal.notify(2);
    EXPECT_EQ(calls, 3);
}

// `addedOnce` keeps the first observer from subscribing again on notify(2). The observer it adds
// during notify(1) misses that one, so `late` holds only 2.
TEST(ChangeSignal, AnObserverAddedDuringANotificationHearsFromTheNextOne) {
    Signal signal;
    std::vector<int> late;
    Signal::Subscription added;
    bool addedOnce = false;
    auto first = signal.subscribe([&](const int&) {
        if (!addedOnce) {
            addedOnce = true;
            added = signal.subscribe([&](const int& change) { late.push_back(change); });
        }
    });
    signal.notify(1);
    signal.notify(2);
    EXPECT_THAT(late, ElementsAre(2));
}

// Both observers hear notify(1), giving 2. After the signal is gone, the explicit reset and the
// scope exit each end a subscription with no signal behind it.
TEST(ChangeSignal, ASubscriptionMayOutliveItsSignal) {
    auto signal = std::make_unique<Signal>();
    int calls = 0;
    {
        auto subscription = signal->subscribe([&](const int&) { ++calls; });
        auto ended = signal->subscribe([&](const int&) { ++calls; });
        signal->notify(1);
        signal.reset();
        ended.reset();  // nothing left to remove from
    }                   // nor here
    EXPECT_EQ(calls, 2);
}

// Assigning a new subscription over the old one ends the old observer. Moving keeps the observer
// subscribed through `moved` until `moved` is reset.
TEST(ChangeSignal, ReplacingASubscriptionEndsTheOldOne) {
    Signal signal;
    std::vector<std::string> heard;
    auto subscription = signal.subscribe([&](const int&) { heard.emplace_back("old"); });
    subscription = signal.subscribe([&](const int&) { heard.emplace_back("new"); });
    signal.notify(1);
    EXPECT_THAT(heard, ElementsAre("new"));

    auto moved = std::move(subscription);
    signal.notify(2);
    EXPECT_THAT(heard, ElementsAre("new", "new"));
    moved.reset();
    signal.notify(3);
    EXPECT_THAT(heard, ElementsAre("new", "new"));
}

}  // namespace
}  // namespace ovrin
