#include "core/shortcut/ShortcutMonitor.h"

#include "core/async/ManualExecutor.h"
#include "core/shortcut/KeyCodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ovrin {
// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace shortcut_monitor_tests {

using Kind = RawInput::Kind;
using Log = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

constexpr int letterA = 30;
constexpr int letterV = 47;

// Events come from the test; the source only remembers how it was started and stopped.
class FakeInputSource final : public InputSource {
public:
    bool accepts = true;
    int starts = 0;
    int stops = 0;
    std::optional<ShortcutChoice> startedFor;

    bool start(ShortcutChoice choice) override {
        ++starts;
        startedFor = choice;
        return accepts;
    }
    void stop() override { ++stops; }
    bool hearsPostedKeys() const override { return hearsPosted; }
    // The X server hears what this program posts; input devices do not.
    bool hearsPosted = true;

    void send(const RawInput& input) const {
        if (onInput) onInput(input);
    }
    void lose() const {
        if (onLost) onLost();
    }
};

class FakeSessionEvents final : public SessionEvents {
public:
    bool isLocked = false;
    bool locked() const override { return isLocked; }
    int starts = 0;
    int stops = 0;

    void start() override { ++starts; }
    void stop() override { ++stops; }

    void activateApplication() const {
        if (onApplicationActivated) onApplicationActivated();
    }
    void resign() const {
        if (onSessionResigned) onSessionResigned();
    }
};

std::string actionName(DictationGesture::Action action) {
    switch (action) {
    case DictationGesture::Action::start: return "start";
    case DictationGesture::Action::handsFree: return "handsFree";
    case DictationGesture::Action::finish: return "finish";
    case DictationGesture::Action::cancel: return "cancel";
    }
    return "?";
}

// A monitor listening for Right Alt on fakes, with a log of everything it tells its owner. The
// members are public so that the tables below can drive it from plain functions.
class ShortcutMonitorTest : public ::testing::Test {
public:
    async::ManualExecutor executor;
    std::shared_ptr<FakeInputSource> source = std::make_shared<FakeInputSource>();
    std::shared_ptr<FakeSessionEvents> session = std::make_shared<FakeSessionEvents>();
    KeyboardAccess access = KeyboardAccess::allowed;
    // Every callback, in the order the monitor made them.
    Log log;
    std::optional<ShortcutMonitor> monitor;

    void SetUp() override {
        // Away from the clock's origin, so that no time is zero by accident.
        executor.advance(100s);
        monitor.emplace(ShortcutMonitor::Parts{&executor, source, session, [this] { return access; }});
        monitor->onAction = [this](DictationGesture::Action action) { log.push_back("action:" + actionName(action)); };
        monitor->onKeyState = [this](bool pressed) { log.emplace_back(pressed ? "key:true" : "key:false"); };
        monitor->onOtherInput = [this] { log.emplace_back("other"); };
        monitor->onLostInput = [this] { log.emplace_back("lost"); };
        monitor->onContextChange = [this] { log.emplace_back("context"); };
        monitor->setChoice(ShortcutChoice::rightOption);
    }

    // What the log gained since the last call.
    Log fresh() { return std::exchange(log, {}); }

    void down(int code, bool repeat = false) const { source->send({Kind::keyDown, code, repeat}); }
    void up(int code) const { source->send({Kind::keyUp, code, false}); }
    void click() const { source->send({Kind::buttonDown, 1, false}); }
    void wait(std::chrono::milliseconds span) { executor.advance(span); }

    // Holds Right Alt down until the dictation has started.
    void hold() {
        ASSERT_TRUE(monitor->start());
        down(keys::rightAlt);
        executor.runUntilIdle();
        ASSERT_THAT(fresh(), ElementsAre("key:true", "action:start"));
    }
};

TEST_F(ShortcutMonitorTest, ALetterTypedWhileTheKeyIsHeldCancelsOnALaterTurn) {
    hold();
    down(letterA);
    EXPECT_THAT(fresh(), ElementsAre("other", "key:false"));
    EXPECT_FALSE(monitor->pressed());

    ASSERT_EQ(executor.readyCount(), 1u);
    executor.runNext();
    EXPECT_THAT(fresh(), ElementsAre("action:cancel"));

    // The key is forgotten: letting go of it ends nothing more, and typing on is only typing.
    up(letterA);
    up(keys::rightAlt);
    down(letterA);
    executor.runUntilIdle();
    EXPECT_THAT(fresh(), ElementsAre("other"));
}

// One event arriving while the key is held or not, and what the owner hears.
struct ContextRow {
    std::string name;
    bool held;
    std::function<void(ShortcutMonitorTest&)> event;
    Log now;    // during the event
    Log later;  // on the turns after it
    bool keyStillHeld;
};

void PrintTo(const ContextRow& row, std::ostream* os) { *os << row.name; }

class ShortcutMonitorContext : public ShortcutMonitorTest, public ::testing::WithParamInterface<ContextRow> {};

TEST_P(ShortcutMonitorContext, ReportsInOrderAndForgetsTheKeyWhenItMust) {
    const ContextRow& row = GetParam();
    if (row.held) {
        hold();
        wait(500ms);
    } else {
        ASSERT_TRUE(monitor->start());
    }

    row.event(*this);
    EXPECT_EQ(fresh(), row.now);
    executor.runUntilIdle();
    EXPECT_EQ(fresh(), row.later);
    EXPECT_EQ(monitor->pressed(), row.keyStillHeld);

    up(keys::rightAlt);
    executor.runUntilIdle();
    if (row.keyStillHeld) EXPECT_THAT(fresh(), ElementsAre("key:false", "action:finish"));
    else EXPECT_THAT(fresh(), IsEmpty());
    EXPECT_EQ(monitor->gesture(), DictationGesture{});
    EXPECT_TRUE(monitor->running());
}

void typeLetter(ShortcutMonitorTest& test) { test.down(letterA); }
void pressEscape(ShortcutMonitorTest& test) { test.down(keys::escape); }
void clickMouse(ShortcutMonitorTest& test) { test.click(); }
void activateApplication(ShortcutMonitorTest& test) { test.session->activateApplication(); }
void resignSession(ShortcutMonitorTest& test) { test.session->resign(); }
void loseSource(ShortcutMonitorTest& test) { test.source->lose(); }

INSTANTIATE_TEST_SUITE_P(
    ShortcutMonitor, ShortcutMonitorContext,
    ::testing::Values(
        ContextRow{"LetterWhileHeld", true, typeLetter, {"other", "key:false"}, {"action:cancel"}, false},
        ContextRow{"LetterWhileIdle", false, typeLetter, {"other"}, {}, false},
        ContextRow{"EscapeWhileHeld", true, pressEscape, {"key:false", "lost"}, {}, false},
        ContextRow{"EscapeWhileIdle", false, pressEscape, {"lost"}, {}, false},
        ContextRow{"ClickWhileHeldNeverCancels", true, clickMouse, {"other"}, {}, true},
        ContextRow{"ClickWhileIdle", false, clickMouse, {"other"}, {}, false},
        ContextRow{
            "ActivationWhileHeld", true, activateApplication, {"other", "context", "key:false", "lost"}, {}, false},
        ContextRow{"ActivationWhileIdle", false, activateApplication, {"other", "context"}, {}, false},
        ContextRow{"SessionResignedWhileHeld", true, resignSession, {"key:false", "context", "lost"}, {}, false},
        ContextRow{"SessionResignedWhileIdle", false, resignSession, {"context", "lost"}, {}, false},
        ContextRow{"SourceLostWhileHeld", true, loseSource, {"key:false", "lost"}, {}, false},
        ContextRow{"SourceLostWhileIdle", false, loseSource, {"lost"}, {}, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(ShortcutMonitorTest, ALostSourceListensAgainWithNoKeysHeld) {
    monitor->setChoice(ShortcutChoice::controlOptionSpace);
    ASSERT_TRUE(monitor->start());
    down(keys::leftControl);
    down(keys::leftAlt);

    source->lose();
    EXPECT_THAT(fresh(), ElementsAre("lost"));
    EXPECT_EQ(source->stops, 1);
    EXPECT_EQ(source->starts, 2);
    EXPECT_EQ(source->startedFor, ShortcutChoice::controlOptionSpace);
    EXPECT_TRUE(monitor->running());

    // Control and Alt may have gone up unseen: Space alone is only typing.
    down(keys::space);
    EXPECT_THAT(fresh(), ElementsAre("other"));
}

TEST_F(ShortcutMonitorTest, ASourceThatCannotRestartLeavesTheMonitorStopped) {
    ASSERT_TRUE(monitor->start());
    source->accepts = false;
    source->lose();
    EXPECT_THAT(fresh(), ElementsAre("lost"));
    EXPECT_FALSE(monitor->running());
    EXPECT_EQ(source->starts, 2);
    EXPECT_EQ(session->stops, 1);

    // Nothing is left to stop, and a later start listens again.
    monitor->stop();
    EXPECT_EQ(source->stops, 1);
    EXPECT_EQ(session->stops, 1);
    source->accepts = true;
    EXPECT_TRUE(monitor->start());
    EXPECT_EQ(session->starts, 2);
    EXPECT_TRUE(monitor->running());
}

TEST_F(ShortcutMonitorTest, TheChordsOwnAutorepeatIsNeitherAPressNorAnotherKey) {
    monitor->setChoice(ShortcutChoice::controlOptionSpace);
    ASSERT_TRUE(monitor->start());
    down(keys::leftControl);
    down(keys::rightAlt);
    down(keys::space);
    EXPECT_THAT(fresh(), ElementsAre("key:true"));

    // X11 repeats say nothing; the key being down already tells. Input devices mark theirs.
    down(keys::space);
    down(keys::space, true);
    // Letting go of the modifiers first is the usual way to end the chord.
    up(keys::leftControl);
    up(keys::rightAlt);
    down(keys::space);
    EXPECT_THAT(fresh(), IsEmpty());

    wait(500ms);
    up(keys::space);
    executor.runUntilIdle();
    EXPECT_THAT(fresh(), ElementsAre("action:start", "key:false", "action:finish"));
}

TEST_F(ShortcutMonitorTest, ActionsArriveOnLaterTurnsInTheOrderTheyHappened) {
    ASSERT_TRUE(monitor->start());
    // Tap, tap (hands-free), press (finish), all before the executor gets a turn.
    for (int i = 0; i < 3; ++i) {
        down(keys::rightAlt);
        up(keys::rightAlt);
    }
    EXPECT_THAT(fresh(), ElementsAre("key:true", "key:false", "key:true", "key:false", "key:true", "key:false"));
    EXPECT_EQ(executor.readyCount(), 3u);

    executor.runUntilIdle();
    EXPECT_THAT(fresh(), ElementsAre("action:start", "action:handsFree", "action:finish"));
}

TEST_F(ShortcutMonitorTest, StartIsRefusedWithoutKeyboardAccessAndAskedAgainEachTime) {
    for (const KeyboardAccess denied : {KeyboardAccess::accessibilityOff, KeyboardAccess::keyboardUnobservable}) {
        access = denied;
        EXPECT_EQ(monitor->access(), denied);
        EXPECT_FALSE(monitor->start());
        EXPECT_FALSE(monitor->running());
        EXPECT_EQ(source->starts, 0);
        EXPECT_EQ(session->starts, 0);
    }

    access = KeyboardAccess::allowed;
    EXPECT_TRUE(monitor->start());
    EXPECT_EQ(source->startedFor, ShortcutChoice::rightOption);
}

TEST_F(ShortcutMonitorTest, StartIsFalseWhenTheSourceRefusesAndWatchesNothing) {
    source->accepts = false;
    EXPECT_FALSE(monitor->start());
    EXPECT_FALSE(monitor->running());
    EXPECT_EQ(session->starts, 0);
    EXPECT_FALSE(source->onInput);
    EXPECT_FALSE(source->onLost);
    EXPECT_FALSE(session->onApplicationActivated);

    source->accepts = true;
    EXPECT_TRUE(monitor->start());
    EXPECT_EQ(session->starts, 1);
}

TEST_F(ShortcutMonitorTest, StartingTwiceStartsOnce) {
    EXPECT_TRUE(monitor->start());
    EXPECT_TRUE(monitor->start());
    EXPECT_EQ(source->starts, 1);
    EXPECT_EQ(session->starts, 1);
}

TEST_F(ShortcutMonitorTest, StopReportsAHeldKeyReleasedAndStopsEverythingOnce) {
    hold();
    monitor->stop();
    EXPECT_THAT(fresh(), ElementsAre("key:false"));
    EXPECT_FALSE(monitor->running());
    EXPECT_FALSE(monitor->pressed());
    EXPECT_EQ(source->stops, 1);
    EXPECT_EQ(session->stops, 1);

    monitor->stop();
    executor.runUntilIdle();
    EXPECT_THAT(fresh(), IsEmpty());
    EXPECT_EQ(source->stops, 1);
    EXPECT_EQ(session->stops, 1);
}

TEST_F(ShortcutMonitorTest, JobsLeftOnTheExecutorDoNothingOnceTheMonitorIsGone) {
    ASSERT_TRUE(monitor->start());
    // A tap: its start is waiting to be delivered and a tick to run.
    down(keys::rightAlt);
    up(keys::rightAlt);
    ASSERT_EQ(executor.readyCount(), 1u);
    ASSERT_EQ(executor.timerCount(), 1u);
    fresh();

    monitor.reset();
    EXPECT_EQ(source->stops, 1);
    EXPECT_EQ(session->stops, 1);
    EXPECT_FALSE(source->onInput);
    EXPECT_FALSE(session->onSessionResigned);

    wait(1000ms);
    EXPECT_THAT(fresh(), IsEmpty());
    EXPECT_EQ(executor.timerCount(), 0u);
}

TEST_F(ShortcutMonitorTest, KeysThisProgramAnnouncedAreNotTheUsersTyping) {
    hold();
    const RawInput paste[] = {
        {Kind::keyDown, keys::leftControl, false},
        {Kind::keyDown, letterV, false},
        {Kind::keyUp, letterV, false},
        {Kind::keyUp, keys::leftControl, false},
    };
    for (const auto& input : paste) monitor->announceOwnInput(input);
    wait(100ms);
    for (const auto& input : paste) source->send(input);
    executor.runUntilIdle();
    EXPECT_THAT(fresh(), IsEmpty());
    EXPECT_TRUE(monitor->pressed());

    down(letterV);
    EXPECT_THAT(fresh(), ElementsAre("other", "key:false"));
}

// Keys typed into a lock screen are the locker's: the dictation key starts nothing there, and
// works again once the session is unlocked.
TEST_F(ShortcutMonitorTest, TheKeyStartsNothingWhileTheSessionIsLocked) {
    ASSERT_TRUE(monitor->start());
    int pressesWhileLocked = 0;
    monitor->onPressWhileLocked = [&] { ++pressesWhileLocked; };
    session->isLocked = true;
    down(keys::rightAlt);
    wait(300ms);
    up(keys::rightAlt);
    executor.runUntilIdle();
    EXPECT_THAT(fresh(), IsEmpty());
    EXPECT_EQ(pressesWhileLocked, 1) << "the owner is told why nothing happened";

    session->isLocked = false;
    hold();
}

// Input devices never see keys posted through the X server: a paste announced there would wait
// for keys that never come, and take the user's own Control and V for them.
TEST_F(ShortcutMonitorTest, WhereTheSourceCannotHearPostedKeysTheUsersKeysAfterAPasteAreReported) {
    ASSERT_TRUE(monitor->start());
    for (const bool hearsPosted : {true, false}) {
        SCOPED_TRACE(hearsPosted ? "the X server" : "input devices");
        source->hearsPosted = hearsPosted;
        // The paste, announced; on the X server its keys then arrive as these do.
        for (const auto kind : {Kind::keyDown, Kind::keyUp})
            for (const int key : {keys::leftControl, letterV}) monitor->announceOwnInput({kind, key, false});
        wait(100ms);
        source->send({Kind::keyDown, keys::leftControl, false});
        source->send({Kind::keyDown, letterV, false});
        source->send({Kind::keyUp, letterV, false});
        source->send({Kind::keyUp, keys::leftControl, false});
        executor.runUntilIdle();
        if (hearsPosted)
            EXPECT_THAT(fresh(), IsEmpty()) << "the paste's own keys";
        else
            EXPECT_THAT(fresh(), ElementsAre("other")) << "the user's Control+V";
        wait(1500ms);
    }
}

TEST_F(ShortcutMonitorTest, ALoneModifierIsMaskedOncePerPressAndTheMaskIsNotTheUsersTyping) {
    // A key the keyboard map leaves empty, posted and announced as the platform does.
    constexpr int emptyKey = 247;
    int masks = 0;
    monitor->maskLoneModifier = [&] {
        ++masks;
        for (const auto kind : {Kind::keyDown, Kind::keyUp}) {
            monitor->announceOwnInput({kind, emptyKey, false});
            source->send({kind, emptyKey, false});
        }
    };
    hold();
    EXPECT_EQ(masks, 1);
    down(keys::rightAlt, true);  // autorepeat
    wait(300ms);
    up(keys::rightAlt);
    executor.runUntilIdle();
    EXPECT_EQ(masks, 1);
    EXPECT_THAT(fresh(), ElementsAre("key:false", "action:finish")) << "the mask did not cancel the dictation";

    monitor->setChoice(ShortcutChoice::controlOptionSpace);
    down(keys::leftControl);
    down(keys::leftAlt);
    down(keys::space);
    executor.runUntilIdle();
    EXPECT_TRUE(monitor->pressed());
    EXPECT_EQ(masks, 1) << "a chord is no bare modifier tap";
}

TEST_F(ShortcutMonitorTest, HoldTapAndDoubleTapInVirtualTime) {
    ASSERT_TRUE(monitor->start());

    down(keys::rightAlt);
    wait(300ms);
    up(keys::rightAlt);
    executor.runUntilIdle();
    EXPECT_THAT(fresh(), ElementsAre("key:true", "action:start", "key:false", "action:finish"));

    // A single tap keeps going until the first tick past the window after its release.
    down(keys::rightAlt);
    wait(100ms);
    up(keys::rightAlt);
    EXPECT_THAT(fresh(), ElementsAre("key:true", "action:start", "key:false"));
    wait(300ms);
    EXPECT_THAT(fresh(), IsEmpty());
    wait(20ms);
    EXPECT_THAT(fresh(), ElementsAre("action:finish"));

    // A second tap in the window goes hands-free until the next press, however late.
    down(keys::rightAlt);
    wait(100ms);
    up(keys::rightAlt);
    wait(100ms);
    down(keys::rightAlt);
    wait(100ms);
    up(keys::rightAlt);
    wait(5000ms);
    EXPECT_THAT(fresh(),
                ElementsAre("key:true", "action:start", "key:false", "key:true", "action:handsFree", "key:false"));
    down(keys::rightAlt);
    up(keys::rightAlt);
    executor.runUntilIdle();
    EXPECT_THAT(fresh(), ElementsAre("key:true", "key:false", "action:finish"));
}

TEST_F(ShortcutMonitorTest, OnlyTheWindowAfterATapKeepsATimer) {
    ASSERT_TRUE(monitor->start());
    executor.runUntilIdle();
    EXPECT_EQ(executor.timerCount(), 0u);

    // Holding, typing and clicking need no clock.
    down(keys::rightAlt);
    wait(300ms);
    down(letterA);
    up(letterA);
    click();
    up(keys::rightAlt);
    executor.runUntilIdle();
    EXPECT_EQ(executor.timerCount(), 0u);

    // The window after a tap ticks, one timer at a time, and stops once it is over.
    down(keys::rightAlt);
    up(keys::rightAlt);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(executor.timerCount(), 1u);
        wait(50ms);
    }
    EXPECT_EQ(executor.timerCount(), 1u);
    wait(100ms);
    EXPECT_EQ(executor.timerCount(), 0u);

    // Escape in the window: the tick already waiting finds nothing to finish and stops.
    down(keys::rightAlt);
    up(keys::rightAlt);
    down(keys::escape);
    up(keys::escape);
    fresh();
    wait(1000ms);
    EXPECT_THAT(fresh(), ElementsAre("action:start"));
    EXPECT_EQ(executor.timerCount(), 0u);
}

}  // namespace shortcut_monitor_tests
}  // namespace ovrin
