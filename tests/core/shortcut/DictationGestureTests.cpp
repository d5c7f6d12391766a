#include "core/shortcut/DictationGesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace ovrin {

// Readable failures: actions and modes by name rather than as numbers and bytes. Static so that
// other suites in this executable can print the same types their own way.
static void PrintTo(DictationGesture::Action action, std::ostream* os) {
    switch (action) {
    case DictationGesture::Action::start: *os << "start"; return;
    case DictationGesture::Action::handsFree: *os << "handsFree"; return;
    case DictationGesture::Action::finish: *os << "finish"; return;
    case DictationGesture::Action::cancel: *os << "cancel"; return;
    }
    *os << "Action(" << static_cast<int>(action) << ")";
}

// Boundary rows differ in the last bit, so times are printed in full.
static std::string exactly(double t) {
    std::ostringstream text;
    text.precision(17);
    text << t;
    return text.str();
}

static void PrintTo(const DictationGesture::Held& held, std::ostream* os) {
    *os << "held(" << exactly(held.start) << ")";
}

static void PrintTo(const DictationGesture::BetweenTaps& between, std::ostream* os) {
    *os << "betweenTaps(" << exactly(between.deadline) << ")";
}

static void PrintTo(const DictationGesture::Idle&, std::ostream* os) { *os << "idle"; }

static void PrintTo(const DictationGesture::HandsFree&, std::ostream* os) { *os << "handsFree"; }

namespace {

using Gesture = DictationGesture;
using Action = Gesture::Action;
using Actions = Gesture::Actions;
using Mode = Gesture::Mode;

enum class Op { press, release, tick, cancel, reset };

struct Step {
    Op op;
    double at;
    Actions expected;
};

Step press(double at, Actions expected = {}) { return {Op::press, at, std::move(expected)}; }
Step release(double at, Actions expected = {}) { return {Op::release, at, std::move(expected)}; }
Step tick(double at, Actions expected = {}) { return {Op::tick, at, std::move(expected)}; }
Step cancel(Actions expected = {}) { return {Op::cancel, 0.0, std::move(expected)}; }
Step reset() { return {Op::reset, 0.0, {}}; }

const char* opName(Op op) {
    switch (op) {
    case Op::press: return "press";
    case Op::release: return "release";
    case Op::tick: return "tick";
    case Op::cancel: return "cancel";
    case Op::reset: return "reset";
    }
    return "?";
}

Actions apply(Gesture& gesture, const Step& step) {
    switch (step.op) {
    case Op::press: return gesture.press(step.at);
    case Op::release: return gesture.release(step.at);
    case Op::tick: return gesture.tick(step.at);
    case Op::cancel: return gesture.cancel();
    case Op::reset: gesture.reset(); return {};
    }
    return {};
}

struct Row {
    std::string name;
    std::vector<Step> steps;
    bool down;  // after the last step
    Mode mode;  // after the last step
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

constexpr auto start = Action::start;
constexpr auto handsFree = Action::handsFree;
constexpr auto finish = Action::finish;
constexpr auto cancelled = Action::cancel;

double justBelow(double t) { return std::nextafter(t, -std::numeric_limits<double>::infinity()); }
double justAbove(double t) { return std::nextafter(t, std::numeric_limits<double>::infinity()); }

// The deadline is the release time plus the window, added in double precision like the gesture does.
const double deadlineAfter0125 = 0.125 + 0.3;
const double deadlineAfter0100 = 0.1 + 0.3;

const std::vector<Row> rows = {
    // A fresh gesture has nothing to react to.
    {"FreshGestureIgnoresReleaseTickResetAndCancel",
     {release(1.0), tick(1.0), reset(), cancel()},
     false,
     Gesture::Idle{}},
    {"RepeatedKeyDownWhileHeldIsIgnored", {press(10.0, {start}), press(10.1)}, true, Gesture::Held{10.0}},
    {"SecondReleaseAfterHoldIsIgnored",
     {press(0.0, {start}), release(1.5, {finish}), release(1.6)},
     false,
     Gesture::Idle{}},

    // Hold: push-to-talk.
    {"HoldFinishesAtRelease", {press(0.0, {start}), release(1.5, {finish})}, false, Gesture::Idle{}},
    {"HoldOfExactlyTheThresholdIsAHold", {press(0.0, {start}), release(0.22, {finish})}, false, Gesture::Idle{}},
    {"TickWhileHeldChangesNothing", {press(0.0, {start}), tick(5.0), release(5.1, {finish})}, false, Gesture::Idle{}},

    // Single tap: the dictation keeps running until the window runs out.
    {"ReleaseJustUnderTheThresholdIsATap",
     {press(0.0, {start}), release(justBelow(0.22))},
     false,
     Gesture::BetweenTaps{justBelow(0.22) + 0.3}},
    {"TapOpensTheWindowFromItsRelease",
     {press(0.0, {start}), release(0.125)},
     false,
     Gesture::BetweenTaps{deadlineAfter0125}},
    {"TickAtTheDeadlineDoesNotFinish",
     {press(0.0, {start}), release(0.125), tick(0.2), tick(deadlineAfter0125)},
     false,
     Gesture::BetweenTaps{deadlineAfter0125}},
    {"TapFinishesAtTheFirstTickPastTheDeadline",
     {press(0.0, {start}), release(0.125), tick(deadlineAfter0125), tick(0.5, {finish}), tick(0.54)},
     false,
     Gesture::Idle{}},
    {"TickJustPastTheDeadlineFinishes",
     {press(0.0, {start}), release(0.125), tick(justAbove(deadlineAfter0125), {finish})},
     false,
     Gesture::Idle{}},

    // Double tap: hands-free until the next press.
    {"SecondPressWithinTheWindowGoesHandsFree",
     {press(0.0, {start}), release(0.1), press(0.2, {handsFree})},
     true,
     Gesture::HandsFree{}},
    {"HandsFreeOutlastsItsReleaseAndTicks",
     {press(0.0, {start}), release(0.1), press(0.2, {handsFree}), release(0.25), tick(60.0)},
     false,
     Gesture::HandsFree{}},
    {"SecondPressAtTheDeadlineGoesHandsFreeAndTheNextPressFinishes",
     {press(0.0, {start}), release(0.1), press(deadlineAfter0100, {handsFree}), release(0.5), press(3.0, {finish}),
      release(3.1)},
     false,
     Gesture::Idle{}},
    {"RepeatedKeyDownWhileHandsFreeDoesNotFinish",
     {press(0.0, {start}), release(0.1), press(0.2, {handsFree}), press(0.3), release(0.4)},
     false,
     Gesture::HandsFree{}},
    {"DoubleTapFarFromTheClockOrigin",
     {press(86400.0, {start}), release(86400.1), press(86400.3, {handsFree})},
     true,
     Gesture::HandsFree{}},

    // A second press after the window, before a tick noticed, ends the dictation.
    {"LatePressFinishesAndItsReleaseDoesNothing",
     {press(0.0, {start}), release(0.1), press(0.41, {finish}), release(0.45)},
     false,
     Gesture::Idle{}},
    {"PressJustPastTheDeadlineFinishes",
     {press(0.0, {start}), release(0.1), press(justAbove(deadlineAfter0100), {finish})},
     true,
     Gesture::Idle{}},
    {"PressAfterALatePressStartsAgain",
     {press(0.0, {start}), release(0.1), press(0.41, {finish}), release(0.45), press(1.0, {start})},
     true,
     Gesture::Held{1.0}},

    // Cancel abandons whatever runs and forgets a key still held.
    {"CancelWhileHeldForgetsTheKey",
     {press(0.0, {start}), cancel({cancelled}), release(0.5), press(1.0, {start})},
     true,
     Gesture::Held{1.0}},
    {"CancelWhileHeldLetsANewPressStartWithoutARelease",
     {press(0.0, {start}), cancel({cancelled}), press(1.0, {start})},
     true,
     Gesture::Held{1.0}},
    {"CancelBetweenTapsClosesTheWindow",
     {press(0.0, {start}), release(0.1), cancel({cancelled}), cancel(), tick(1.0), press(1.1, {start})},
     true,
     Gesture::Held{1.1}},
    {"CancelWhileHandsFree",
     {press(0.0, {start}), release(0.1), press(0.2, {handsFree}), release(0.3), cancel({cancelled}), cancel()},
     false,
     Gesture::Idle{}},
    {"CancelWhileHandsFreeKeyStillDown",
     {press(0.0, {start}), release(0.1), press(0.2, {handsFree}), cancel({cancelled}), release(0.3)},
     false,
     Gesture::Idle{}},

    // Reset returns to the start silently.
    {"ResetWhileHeldSaysNothingAndForgetsTheKey", {press(0.0, {start}), reset(), release(1.0)}, false, Gesture::Idle{}},
    {"ResetBetweenTapsMakesTheNextPressAFreshStart",
     {press(0.0, {start}), release(0.1), reset(), tick(1.0), press(0.2, {start})},
     true,
     Gesture::Held{0.2}},
    {"ResetWhileHandsFree",
     {press(0.0, {start}), release(0.1), press(0.2, {handsFree}), reset(), press(1.0, {start})},
     true,
     Gesture::Held{1.0}},
};

class DictationGestureSequence : public testing::TestWithParam<Row> {};

TEST_P(DictationGestureSequence, ProducesTheExpectedActionsAndEndState) {
    const Row& row = GetParam();
    Gesture gesture;
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
        const Step& step = row.steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << ": " << opName(step.op) << " at " << exactly(step.at));
        EXPECT_EQ(apply(gesture, step), step.expected);
    }
    EXPECT_EQ(gesture.isDown(), row.down);
    EXPECT_EQ(gesture.mode(), row.mode);
}

INSTANTIATE_TEST_SUITE_P(Gestures, DictationGestureSequence, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

TEST(DictationGesture, ResetFromAnyModeEqualsAFreshGesture) {
    Gesture held;
    held.press(0.0);
    Gesture between = held;
    between.release(0.1);
    Gesture handsFreeDown = between;
    handsFreeDown.press(0.2);

    for (Gesture gesture : {held, between, handsFreeDown}) {
        ASSERT_NE(gesture, Gesture{});
        gesture.reset();
        EXPECT_EQ(gesture, Gesture{});
    }
}

}  // namespace
}  // namespace ovrin
