#include "RecordedInput.h"

#include "core/shortcut/KeyCodes.h"
#include "platform/input/InputEventDecoder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace ovrin;
using namespace ovrin::test;
using platform::DecodedInput;
using platform::InputEventDecoder;
using platform::InputLost;

namespace {

std::vector<DecodedInput> decodeAll(InputEventDecoder& decoder, const std::vector<input_event>& stream) {
    std::vector<DecodedInput> decoded;
    for (const auto& each : stream)
        if (auto meaning = decoder.decode(each)) decoded.push_back(*meaning);
    return decoded;
}

std::string describe(const std::vector<DecodedInput>& decoded) {
    std::string text;
    for (const auto& each : decoded) {
        if (const auto* input = std::get_if<RawInput>(&each)) {
            std::ostringstream out;
            out << *input;
            text += out.str();
        } else {
            text += "lost";
        }
        text += "; ";
    }
    return text;
}

struct RecordedStream {
    std::string name;
    std::vector<input_event> records;
    std::vector<DecodedInput> expected;

    friend void PrintTo(const RecordedStream& stream, std::ostream* out) { *out << stream.name; }
};

class InputEventDecoderTest : public ::testing::TestWithParam<RecordedStream> {};

TEST_P(InputEventDecoderTest, DecodesTheRecordedStream) {
    InputEventDecoder decoder;
    const auto decoded = decodeAll(decoder, GetParam().records);
    EXPECT_EQ(decoded, GetParam().expected) << "decoded: " << describe(decoded);
}

const RecordedStream streams[] = {
    {"PressRepeatRelease",
     joined({keyReport(KEY_RIGHTALT, 1), keyReport(KEY_RIGHTALT, 2), keyReport(KEY_RIGHTALT, 2),
             keyReport(KEY_RIGHTALT, 0)}),
     {down(keys::rightAlt), repeat(keys::rightAlt), repeat(keys::rightAlt), up(keys::rightAlt)}},
    {"FnKey", joined({keyReport(KEY_FN, 1), keyReport(KEY_FN, 0)}), {down(keys::fn), up(keys::fn)}},
    {"ChordInOneReport",
     {record(EV_KEY, KEY_LEFTCTRL, 1), record(EV_KEY, KEY_LEFTALT, 1), record(EV_KEY, KEY_SPACE, 1), report()},
     {down(keys::leftControl), down(keys::leftAlt), down(keys::space)}},
    // Everything up to and including the SYN_REPORT after SYN_DROPPED is incomplete and ignored.
    {"DroppedThenResumed",
     joined({keyReport(KEY_RIGHTALT, 1),
             {dropped(), record(EV_KEY, KEY_A, 1), record(EV_KEY, KEY_RIGHTALT, 0), report()},
             keyReport(KEY_ESC, 1),
             keyReport(KEY_ESC, 0)}),
     {down(keys::rightAlt), InputLost{}, down(keys::escape), up(keys::escape)}},
    {"SecondDropBeforeTheReportIsOneLoss",
     {dropped(), record(EV_KEY, KEY_A, 1), dropped(), report(), record(EV_KEY, KEY_B, 1), report()},
     {InputLost{}, down(KEY_B)}},
    {"ADropAfterResumingIsLostAgain", {dropped(), report(), dropped(), report()}, {InputLost{}, InputLost{}}},
    {"MouseClicksAreNumberedAsX11Buttons",
     {record(EV_KEY, BTN_LEFT, 1), report(), record(EV_KEY, BTN_LEFT, 0), report(), record(EV_REL, REL_X, 5), report(),
      record(EV_KEY, BTN_MIDDLE, 1), report(), record(EV_KEY, BTN_RIGHT, 1), report(), record(EV_KEY, BTN_SIDE, 1),
      report(), record(EV_REL, REL_WHEEL, -1), report()},
     {click(1), click(2), click(3)}},
    // A finger on a touchpad, a pen, a gamepad: buttons that are neither keys nor clicks.
    {"TouchAndOtherButtonsAreNotKeys",
     {record(EV_KEY, BTN_TOUCH, 1), record(EV_KEY, BTN_TOOL_FINGER, 1), record(EV_ABS, ABS_X, 300), report(),
      record(EV_KEY, BTN_STYLUS, 1), record(EV_KEY, BTN_SOUTH, 1), record(EV_KEY, BTN_DPAD_UP, 1),
      record(EV_KEY, BTN_TRIGGER_HAPPY1, 1), record(EV_KEY, BTN_TOUCH, 0), report()},
     {}},
    {"LedsSwitchesAndOddValuesMeanNothing",
     {record(EV_LED, LED_CAPSL, 1), record(EV_SW, SW_LID, 1), record(EV_KEY, KEY_A, 3), record(EV_KEY, KEY_RESERVED, 1),
      record(EV_MSC, MSC_SCAN, 4), report()},
     {}},
};

INSTANTIATE_TEST_SUITE_P(RecordedStreams, InputEventDecoderTest, ::testing::ValuesIn(streams),
                         [](const auto& info) { return info.param.name; });

struct HeldCase {
    std::string name;
    std::vector<input_event> records;
    bool holdsAKey;

    friend void PrintTo(const HeldCase& held, std::ostream* out) { *out << held.name; }
};

class InputEventDecoderHeldTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(InputEventDecoderHeldTest, KnowsWhetherTheDeviceHoldsAKey) {
    InputEventDecoder decoder;
    decodeAll(decoder, GetParam().records);
    EXPECT_EQ(decoder.holdsAKey(), GetParam().holdsAKey);
}

const HeldCase heldCases[] = {
    {"Nothing", {}, false},
    {"Pressed", keyReport(KEY_RIGHTALT, 1), true},
    // Opened while the key was already down: only its repeats are seen.
    {"RepeatingOnly", keyReport(KEY_RIGHTALT, 2), true},
    {"Released", joined({keyReport(KEY_RIGHTALT, 1), keyReport(KEY_RIGHTALT, 0)}), false},
    {"OneOfTwoReleased", joined({keyReport(KEY_A, 1), keyReport(KEY_B, 1), keyReport(KEY_A, 0)}), true},
    {"AfterADrop", joined({keyReport(KEY_RIGHTALT, 1), {dropped(), report()}}), false},
    {"ButtonHeld", {record(EV_KEY, BTN_LEFT, 1), report()}, false},
};

INSTANTIATE_TEST_SUITE_P(Held, InputEventDecoderHeldTest, ::testing::ValuesIn(heldCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
