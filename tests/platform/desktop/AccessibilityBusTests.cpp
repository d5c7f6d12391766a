/*
 * Checks AccessibilityBus against the fake accessibility service on the session bus. It reads the
 * IsEnabled switch in both states and reads it back after a request to turn it on. It stays off
 * without the service, without a bus, or when the service stops answering. Each
 * FakeDesktopServices owns its helper process for the scope it is declared in.
 */
#include "platform/desktop/AccessibilityBus.h"

#include "FakeDesktopServices.h"
#include "PrivateSessionBus.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ovrin;
using namespace std::chrono_literals;
using ovrin::platform::AccessibilityBus;
using Service = ovrin::test::FakeDesktopServices::Service;

namespace {

TEST(AccessibilityBusTest, ReadsTheSwitchAsTheBusReportsIt) {
    for (const auto& [service, expected] :
         {std::pair{Service::accessibilityOff, false}, {Service::accessibilityOn, true}}) {
        test::FakeDesktopServices services({service});
        EXPECT_EQ(AccessibilityBus().isEnabled(), expected);
    }
}

TEST(AccessibilityBusTest, IsOffWithoutTheAccessibilityBusOrAnySessionBus) {
    test::FakeDesktopServices onlyAFileManager({Service::fileManager});
    EXPECT_FALSE(AccessibilityBus().isEnabled());
    // Both reading and requesting fail on a bus that cannot be reached, and both give false.
    EXPECT_FALSE(AccessibilityBus(test::unreachableBus()).isEnabled());
    EXPECT_FALSE(AccessibilityBus(test::unreachableBus()).requestEnabled(true));
}

TEST(AccessibilityBusTest, TurningItOnReachesTheBusAndIsReadBack) {
    test::ensureCoreApplication();
    test::FakeDesktopServices services({Service::accessibilityOff});
    const AccessibilityBus bus;
    ASSERT_TRUE(bus.requestEnabled(true));
    // The helper process writes the Set call down on its own time, so the record is polled until
    // it has a line.
    ASSERT_TRUE(test::spinEventLoopUntil([&] { return !services.received().empty(); }, 10s));
    EXPECT_EQ(services.received(), std::vector<std::string>{"Set IsEnabled true"});
    EXPECT_TRUE(bus.isEnabled());
}

// A launcher that stopped answering must cost a check its timeout, not the main thread.
TEST(AccessibilityBusTest, AnAccessibilityBusThatDoesNotAnswerReadsAsOffWithinTheTimeout) {
    test::FakeDesktopServices services({Service::accessibilityOn});
    // SIGSTOP keeps the helper's bus name owned but unanswered. Only the 200 ms timeout can end
    // the read.
    services.freeze();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(AccessibilityBus(QDBusConnection::sessionBus(), 200ms).isEnabled());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
