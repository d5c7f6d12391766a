#include "RecordedInput.h"

#include "core/shortcut/KeyCodes.h"
#include "platform/input/InputDeviceReader.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace ovrin;
using namespace ovrin::test;
using namespace std::chrono_literals;
using platform::InputDeviceReader;

namespace {

// A reader on the read end of a pipe, and everything it reported.
class InputDeviceReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }

    InputDeviceReaderTest() : pipe(Pipe::open()) {
        reader = std::make_unique<InputDeviceReader>(std::move(pipe.readEnd));
        reader->onInput = [this](const RawInput& input) { inputs.push_back(input); };
        reader->onLost = [this] { ++losses; };
        reader->onEnded = [this](int error) { ended = error; };
    }

    void runUntil(const std::function<bool()>& condition) {
        ASSERT_TRUE(spinEventLoopUntil(condition, 10s)) << "the reader never reported it";
    }

    // Turns of the event loop in which the reader could report something it should not.
    void runAWhile() {
        spinEventLoopUntil([] { return false; }, 50ms);
    }

    Pipe pipe;
    std::unique_ptr<InputDeviceReader> reader;
    std::vector<RawInput> inputs;
    int losses = 0;
    std::optional<int> ended;
};

TEST_F(InputDeviceReaderTest, DeliversRecordsWrittenInChunksWithARecordSplitAcrossTwoWrites) {
    const auto stream = joined({keyReport(KEY_RIGHTALT, 1), keyReport(KEY_RIGHTALT, 2), keyReport(KEY_RIGHTALT, 0)});
    const auto bytes = std::as_bytes(std::span(stream));
    // Cuts: inside the first record's time stamp, inside the key record's value, on a record boundary.
    const std::size_t cuts[] = {5, sizeof(input_event) + sizeof(input_event) - 2, 6 * sizeof(input_event),
                                bytes.size()};
    const std::vector<RawInput> expected = {down(keys::rightAlt), repeat(keys::rightAlt), up(keys::rightAlt)};
    std::size_t from = 0;
    for (const auto to : cuts) {
        pipe.write(bytes.subspan(from, to - from));
        from = to;
        // Each chunk is read on its own before the next is written.
        runAWhile();
    }
    runUntil([&] { return inputs.size() >= expected.size(); });
    EXPECT_EQ(inputs, expected);
    EXPECT_EQ(losses, 0);
    EXPECT_FALSE(ended.has_value());
}

TEST_F(InputDeviceReaderTest, ReportsADropAndResumesAfterTheNextReport) {
    pipe.write(joined(
        {keyReport(KEY_RIGHTALT, 1), {dropped(), record(EV_KEY, KEY_RIGHTALT, 0), report()}, keyReport(KEY_ESC, 1)}));
    runUntil([&] { return inputs.size() >= 2; });
    EXPECT_EQ(inputs, (std::vector<RawInput>{down(keys::rightAlt), down(keys::escape)}));
    EXPECT_EQ(losses, 1);
}

TEST_F(InputDeviceReaderTest, ReportsTheEndOfTheStreamOnceAndKnowsTheKeyStillHeld) {
    pipe.write(keyReport(KEY_FN, 1));
    runUntil([&] { return !inputs.empty(); });
    pipe.writeEnd.reset();
    runUntil([&] { return ended.has_value(); });
    EXPECT_EQ(*ended, 0);
    EXPECT_TRUE(reader->holdsAKey());
    ended.reset();
    runAWhile();
    EXPECT_FALSE(ended.has_value()) << "the end was reported twice";
}

TEST_F(InputDeviceReaderTest, ATrailingHalfRecordIsNotDelivered) {
    const auto stream = joined({keyReport(KEY_A, 1), keyReport(KEY_B, 1)});
    // Up to the middle of the second key's record.
    pipe.write(std::as_bytes(std::span(stream)).first(4 * sizeof(input_event) + 10));
    pipe.writeEnd.reset();
    runUntil([&] { return ended.has_value(); });
    EXPECT_EQ(inputs, std::vector<RawInput>{down(KEY_A)});
}

// More than one wake-up of the loop reads: nothing is lost or reordered between them.
TEST_F(InputDeviceReaderTest, DeliversALongBurstInOrder) {
    std::vector<input_event> burst;
    std::vector<RawInput> expected;
    for (int i = 0; i < 600; ++i) {
        const int code = KEY_1 + i % 10;
        burst.push_back(record(EV_KEY, code, 1));
        burst.push_back(record(EV_KEY, code, 0));
        burst.push_back(report());
        expected.push_back(down(code));
        expected.push_back(up(code));
    }
    pipe.write(burst);
    runUntil([&] { return inputs.size() >= expected.size(); });
    EXPECT_EQ(inputs, expected);
}

// The owner reacts to a loss by starting over: the reader goes away inside its own callback, and
// what followed in the same read is not delivered to anyone.
TEST_F(InputDeviceReaderTest, MayBeDestroyedFromInsideItsCallbacks) {
    reader->onLost = [this] {
        ++losses;
        reader.reset();
    };
    pipe.write(joined({keyReport(KEY_A, 1), {dropped(), report()}, keyReport(KEY_B, 1)}));
    runUntil([&] { return reader == nullptr; });
    runAWhile();
    EXPECT_EQ(inputs, std::vector<RawInput>{down(KEY_A)});
    EXPECT_EQ(losses, 1);
}

TEST_F(InputDeviceReaderTest, MayBeDestroyedFromInsideItsEndCallback) {
    reader->onEnded = [this](int error) {
        ended = error;
        reader.reset();
    };
    pipe.writeEnd.reset();
    runUntil([&] { return ended.has_value(); });
    runAWhile();
    EXPECT_EQ(reader, nullptr);
}

}  // namespace
