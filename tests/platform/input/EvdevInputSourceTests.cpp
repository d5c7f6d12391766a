#include "RecordedInput.h"

#include "core/shortcut/KeyCodes.h"
#include "platform/input/EvdevInputSource.h"
#include "platform/input/InputDevices.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <filesystem>
#include <vector>

using namespace ovrin;
using namespace ovrin::test;
using namespace std::chrono_literals;
using platform::EvdevInputSource;

namespace {

// A source reading pipes that stand in for devices, and everything it reported.
class EvdevInputSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }

    EvdevInputSourceTest() {
        source.onInput = [this](const RawInput& input) { inputs.push_back(input); };
        source.onLost = [this] { ++losses; };
    }

    Pipe device(const std::string& node) {
        auto pipe = Pipe::open();
        source.listenTo(node, std::move(pipe.readEnd));
        return pipe;
    }

    void runUntil(const std::function<bool()>& condition) {
        ASSERT_TRUE(spinEventLoopUntil(condition, 10s)) << "the source never reported it";
    }

    void runAWhile() {
        spinEventLoopUntil([] { return false; }, 50ms);
    }

    EvdevInputSource source;
    std::vector<RawInput> inputs;
    int losses = 0;
};

TEST_F(EvdevInputSourceTest, DeliversWhatEveryDeviceReports) {
    const auto keyboard = device("/dev/input/event3");
    const auto mouse = device("/dev/input/event7");
    keyboard.write(keyReport(KEY_RIGHTALT, 1));
    runUntil([&] { return inputs.size() == 1; });
    mouse.write({record(EV_KEY, BTN_LEFT, 1), report()});
    runUntil([&] { return inputs.size() == 2; });
    keyboard.write(keyReport(KEY_RIGHTALT, 0));
    runUntil([&] { return inputs.size() == 3; });
    EXPECT_EQ(inputs, (std::vector<RawInput>{down(keys::rightAlt), click(1), up(keys::rightAlt)}));
    EXPECT_EQ(losses, 0);
}

// The release of a key held on a device that is gone will never come.
TEST_F(EvdevInputSourceTest, ADeviceGoneWhileHoldingAKeyIsALoss) {
    auto keyboard = device("/dev/input/event3");
    auto other = device("/dev/input/event4");
    keyboard.write(keyReport(KEY_FN, 1));
    runUntil([&] { return inputs.size() == 1; });
    keyboard.writeEnd.reset();
    runUntil([&] { return losses == 1; });
    EXPECT_EQ(source.deviceCount(), 1u);
}

TEST_F(EvdevInputSourceTest, ADeviceGoneWithNothingHeldIsDroppedQuietly) {
    auto keyboard = device("/dev/input/event3");
    auto other = device("/dev/input/event4");
    keyboard.write(joined({keyReport(KEY_A, 1), keyReport(KEY_A, 0)}));
    runUntil([&] { return inputs.size() == 2; });
    keyboard.writeEnd.reset();
    runUntil([&] { return source.deviceCount() == 1; });
    runAWhile();
    EXPECT_EQ(losses, 0);
    // The other device still reports.
    other.write(keyReport(KEY_B, 1));
    runUntil([&] { return inputs.size() == 3; });
}

// What the shortcut monitor does on a loss: stop the source and start it again, from inside the
// callback. Here the new start finds no devices, as on a machine without /dev/input.
TEST_F(EvdevInputSourceTest, MayBeStoppedAndRestartedFromInsideTheLossCallback) {
    auto keyboard = device("/dev/input/event3");
    auto mouse = device("/dev/input/event7");
    bool restarted = true;
    source.onLost = [&] {
        ++losses;
        source.stop();
        restarted = source.start(ShortcutChoice::fn);
    };
    keyboard.write(joined({keyReport(KEY_FN, 1), {dropped(), report()}, keyReport(KEY_ESC, 1)}));
    runUntil([&] { return losses == 1; });
    runAWhile();
    EXPECT_EQ(inputs, std::vector<RawInput>{down(keys::fn)});
    EXPECT_EQ(source.deviceCount(), 0u);
    EXPECT_EQ(restarted, platform::inputDevicesReadable());
}

// Let go means closed: the writer's end of each pipe sees that nobody reads any more.
TEST_F(EvdevInputSourceTest, StopClosesEveryDevice) {
    const auto keyboard = device("/dev/input/event3");
    const auto mouse = device("/dev/input/event7");
    source.stop();
    EXPECT_EQ(source.deviceCount(), 0u);
    for (const auto* pipe : {&keyboard, &mouse}) {
        pollfd writer{pipe->writeEnd.get(), POLLOUT, 0};
        ASSERT_EQ(::poll(&writer, 1, 0), 1);
        EXPECT_TRUE(writer.revents & POLLERR) << "a device is still open";
    }
}

// Starting listens exactly when some keyboard can be read, on any machine.
TEST(EvdevInputSourceStart, StartsOnlyWhereAKeyboardCanBeRead) {
    ensureCoreApplication();
    EvdevInputSource source;
    const bool readable = platform::inputDevicesReadable();
    EXPECT_EQ(source.start(ShortcutChoice::fn), readable);
    EXPECT_EQ(source.running(), readable);
    if (!readable) {
        EXPECT_EQ(source.deviceCount(), 0u);
    }
    if (platform::anyKeyboardReportsFn()) {
        EXPECT_TRUE(readable);
    }
    source.stop();
    EXPECT_FALSE(source.running());
}

// Containers and build machines have no /dev/input at all.
TEST(EvdevInputSourceStart, WithoutInputDevicesNothingIsReadableAndStartFails) {
    if (std::filesystem::exists("/dev/input")) GTEST_SKIP() << "this machine has /dev/input";
    ensureCoreApplication();
    EXPECT_FALSE(platform::inputDevicesReadable());
    EXPECT_FALSE(platform::anyKeyboardReportsFn());
    for (const auto& entry : platform::listInputDevices()) ADD_FAILURE() << "listed " << entry.node;
    EvdevInputSource source;
    int losses = 0;
    source.onLost = [&] { ++losses; };
    for (const auto choice : allShortcutChoices()) EXPECT_FALSE(source.start(choice));
    EXPECT_FALSE(source.running());
    EXPECT_EQ(losses, 0);
}

}  // namespace
