#include "support/PulseServer.h"

#include "core/log/RecordingLog.h"
#include "platform/pulse/SoundServerMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace ovrin;
using namespace ovrin::platform;
using namespace std::chrono_literals;

namespace {

using Answer = SoundServerMonitor::Answer;

// The monitor's thread settles the answer in its own time; this waits for it, within a bound.
bool settlesOn(const SoundServerMonitor& monitor, Answer expected, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (monitor.answer() != expected) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class SoundServerMonitorTest : public ::testing::Test {
public:
    void SetUp() override {
        try {
            server = std::make_unique<test::PulseServer>();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }

    std::unique_ptr<test::PulseServer> server;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
};

TEST_F(SoundServerMonitorTest, FollowsTheDefaultSourceAndTheServerComingBack) {
    SoundServerMonitor monitor(log);
    ASSERT_TRUE(settlesOn(monitor, Answer::available));
    EXPECT_TRUE(monitor.microphoneMayBeUsed());

    // The only source goes: nothing to record from.
    ASSERT_EQ(server->unplug(), 0);
    ASSERT_TRUE(settlesOn(monitor, Answer::unavailable));
    EXPECT_FALSE(monitor.microphoneMayBeUsed());

    // Another one becomes the default.
    ASSERT_EQ(server->pactl("load-module module-null-sink sink_name=other_sink"), 0);
    ASSERT_EQ(server->pactl("set-default-source other_sink.monitor"), 0);
    ASSERT_TRUE(settlesOn(monitor, Answer::available));

    // The server dies, and a new one starts in its place: the monitor finds it by itself.
    server->crash();
    ASSERT_TRUE(settlesOn(monitor, Answer::unavailable));
    server->restart();
    ASSERT_TRUE(settlesOn(monitor, Answer::available, SoundServerMonitor::retryInterval + 5s));

    // Each change of the answer is logged once, with its reason.
    const auto lines = log->messages(SoundServerMonitor::logCategory);
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "The microphone is available: default source mic");
    EXPECT_EQ(lines[1], "No microphone: the sound server has no default source");
    EXPECT_EQ(lines[2], "The microphone is available: default source other_sink.monitor");
    EXPECT_NE(lines[3].find("No microphone: no sound server"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], "The microphone is available: default source mic");
}

TEST_F(SoundServerMonitorTest, AnswersAtOnceWhileTheServerIsFrozen) {
    auto monitor = std::make_unique<SoundServerMonitor>(log);
    ASSERT_TRUE(settlesOn(*monitor, Answer::available));
    server->freeze();

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(monitor->microphoneMayBeUsed());
    // A monitor that connects to a frozen server knows nothing yet and does not refuse.
    SoundServerMonitor newcomer;
    EXPECT_EQ(newcomer.answer(), Answer::unknown);
    EXPECT_TRUE(newcomer.microphoneMayBeUsed());
    monitor.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 200ms);
    server->thaw();
    EXPECT_TRUE(settlesOn(newcomer, Answer::available));
}

}  // namespace
