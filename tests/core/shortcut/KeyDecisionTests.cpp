/*
 * Tests two parts of the shortcut logic. The first is decideKey, which takes one KeyEvent, whether
 * the shortcut is already pressed and the chosen ShortcutChoice, and returns a KeyDecision. The
 * second is HeldKeys, which turns RawInput into KeyEvents that carry the modifiers held before
 * each event and an autorepeat flag. A table of named Rows drives one parameterised test of
 * decideKey. The HeldKeys tests feed it sequences of key-downs, key-ups and clicks, then check
 * modifiers(), isDown() and the fields of each event it returns.
 */
#include "core/shortcut/HeldKeys.h"
#include "core/shortcut/KeyCodes.h"
#include "core/shortcut/KeyDecision.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace ovrin {

// GoogleTest uses this overload to print a mismatched decision by name. A value outside the six
// cases falls past the switch and prints as its integer, for example KeyDecision(7).
static void PrintTo(KeyDecision decision, std::ostream* os) {
    switch (decision) {
    case KeyDecision::press: *os << "press"; return;
    case KeyDecision::release: *os << "release"; return;
    case KeyDecision::otherKey: *os << "otherKey"; return;
    case KeyDecision::click: *os << "click"; return;
    case KeyDecision::escape: *os << "escape"; return;
    case KeyDecision::ignore: *os << "ignore"; return;
    }
    *os << "KeyDecision(" << static_cast<int>(decision) << ")";
}

// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace key_decision_tests {

using Kind = RawInput::Kind;
using enum KeyDecision;

// Short names keep each table row on one line; rightAlt here names the choice, while
// keys::rightAlt is the key code.
constexpr auto fnKey = ShortcutChoice::fn;
constexpr auto rightAlt = ShortcutChoice::rightOption;
constexpr auto chord = ShortcutChoice::controlOptionSpace;

constexpr int letterA = 30;
constexpr int leftButton = 1;
constexpr int rightButton = 3;

// Modifier sets to compare against KeyEvent::held; controlAlt is exactly the chord's required
// pair, with neither Shift nor Super.
const Modifiers none{};
const Modifiers controlAlt{Modifier::control, Modifier::alt};

// The braces fill kind, code, modifiers held and autorepeat flag in that order; repeat differs
// from down only in the flag, and button puts the button number in the code field.
KeyEvent down(int code, Modifiers held = {}) { return {Kind::keyDown, code, held, false}; }
KeyEvent repeat(int code, Modifiers held = {}) { return {Kind::keyDown, code, held, true}; }
KeyEvent up(int code, Modifiers held = {}) { return {Kind::keyUp, code, held, false}; }
KeyEvent button(int number, Modifiers held = {}) { return {Kind::buttonDown, number, held, false}; }

// One table case: the chosen shortcut, the event, whether the shortcut is already pressed when the
// event arrives, and the expected decision. The name becomes the test's name, so it must be unique
// and use only letters, digits and underscores.
struct Row {
    std::string name;
    ShortcutChoice choice;
    KeyEvent event;
    bool pressed;
    KeyDecision expected;
};

// Across these rows, autorepeat of the chosen key is always ignore, and a key-up is release only
// for the chosen key while pressed. Escape down is escape whatever the state, and any button down
// is click.
const std::vector<Row> rows = {
    // Fn alone is the key.
    {"FnDownPresses", fnKey, down(keys::fn), false, press},
    {"FnDownAgainWhilePressedIsIgnored", fnKey, down(keys::fn), true, ignore},
    {"FnAutorepeatIsIgnoredEvenWhenNotPressed", fnKey, repeat(keys::fn), false, ignore},
    {"FnUpReleases", fnKey, up(keys::fn), true, release},
    {"FnUpWhenNotPressedIsIgnored", fnKey, up(keys::fn), false, ignore},
    {"FnDownWithModifiersHeldStillPresses", fnKey, down(keys::fn, controlAlt), false, press},
    {"RightAltIsJustAModifierWhenFnIsChosen", fnKey, down(keys::rightAlt), false, ignore},
    {"SpaceIsAnotherKeyWhenFnIsChosen", fnKey, down(keys::space, controlAlt), true, otherKey},

    // Right Alt by its own key code; the left one is another key.
    {"RightAltDownPresses", rightAlt, down(keys::rightAlt), false, press},
    {"RightAltDownAgainWhilePressedIsIgnored", rightAlt, down(keys::rightAlt, {Modifier::alt}), true, ignore},
    {"RightAltAutorepeatIsIgnored", rightAlt, repeat(keys::rightAlt), false, ignore},
    {"LeftAltDownChangesNothing", rightAlt, down(keys::leftAlt), false, ignore},
    {"LeftAltDownWhilePressedChangesNothing", rightAlt, down(keys::leftAlt, {Modifier::alt}), true, ignore},
    {"LeftAltUpWhilePressedChangesNothing", rightAlt, up(keys::leftAlt, {Modifier::alt}), true, ignore},
    // Left Alt may still be down: the right one going up is the release all the same.
    {"RightAltUpReleases", rightAlt, up(keys::rightAlt, {Modifier::alt}), true, release},
    {"RightAltUpWhenNotPressedIsIgnored", rightAlt, up(keys::rightAlt), false, ignore},
    {"OtherKeyUpWhilePressedIsIgnored", rightAlt, up(letterA, {Modifier::alt}), true, ignore},
    {"FnIsJustAModifierWhenRightAltIsChosen", rightAlt, down(keys::fn), true, ignore},

    // Space with Control and Alt, neither Shift nor Super.
    {"ChordPresses", chord, down(keys::space, controlAlt), false, press},
    {"ChordDownAgainWhilePressedIsIgnored", chord, down(keys::space, controlAlt), true, ignore},
    {"ChordAutorepeatIsIgnored", chord, repeat(keys::space, controlAlt), true, ignore},
    {"SpaceAutorepeatAfterTheModifiersWereLetGoIsIgnored", chord, repeat(keys::space), true, ignore},
    // A letter typed while the chord was held cancelled it; Space still repeating must not press again.
    {"ChordAutorepeatAfterACancelDoesNotPressAgain", chord, repeat(keys::space, controlAlt), false, ignore},
    {"ChordWithShiftIsAnotherKey", chord, down(keys::space, {Modifier::control, Modifier::alt, Modifier::shift}), false,
     otherKey},
    {"ChordWithSuperIsAnotherKey", chord, down(keys::space, {Modifier::control, Modifier::alt, Modifier::super}), false,
     otherKey},
    {"ChordWithShiftWhilePressedIsAnotherKey", chord,
     down(keys::space, {Modifier::control, Modifier::alt, Modifier::shift}), true, otherKey},
    {"SpaceWithoutControlIsAnotherKey", chord, down(keys::space, {Modifier::alt}), false, otherKey},
    {"SpaceWithoutAltIsAnotherKey", chord, down(keys::space, {Modifier::control}), false, otherKey},
    {"PlainSpaceIsAnotherKey", chord, down(keys::space), false, otherKey},
    {"SpaceUpReleases", chord, up(keys::space, controlAlt), true, release},
    {"SpaceUpReleasesAfterTheModifiersWereLetGo", chord, up(keys::space), true, release},
    {"SpaceUpWhenNotPressedIsIgnored", chord, up(keys::space, controlAlt), false, ignore},
    {"ControlDownIsPartOfTypingTheChord", chord, down(keys::leftControl), false, ignore},
    {"AltDownAfterControlIsPartOfTypingTheChord", chord, down(keys::rightAlt, {Modifier::control}), false, ignore},
    {"ModifierUpWhilePressedChangesNothing", chord, up(keys::rightControl, controlAlt), true, ignore},
    {"LetterWithTheChordModifiersIsAnotherKey", chord, down(letterA, controlAlt), true, otherKey},

    // The same for every choice.
    {"LetterDownIsAnotherKey", fnKey, down(letterA), false, otherKey},
    {"LetterDownWhilePressedIsAnotherKey", rightAlt, down(letterA, {Modifier::alt}), true, otherKey},
    {"LetterAutorepeatIsStillAnotherKey", fnKey, repeat(letterA), true, otherKey},
    {"LetterUpIsIgnored", fnKey, up(letterA), false, ignore},
    {"ShiftDownIsIgnored", fnKey, down(keys::leftShift), true, ignore},
    {"SuperDownIsIgnored", rightAlt, down(keys::rightSuper), true, ignore},
    {"CapsLockDownIsIgnored", chord, down(keys::capsLock), true, ignore},
    {"EscapeWhilePressed", fnKey, down(keys::escape), true, escape},
    {"EscapeWhenIdle", rightAlt, down(keys::escape), false, escape},
    {"EscapeWithTheChordModifiers", chord, down(keys::escape, controlAlt), true, escape},
    {"EscapeUpIsIgnored", chord, up(keys::escape), true, ignore},
    {"LeftClick", fnKey, button(leftButton), false, click},
    {"RightClickWhilePressed", rightAlt, button(rightButton), true, click},
    // Button 1 shares its number with Escape's key code; a click is still only a click.
    {"ClickNumberedLikeEscapeIsAClick", chord, button(keys::escape, controlAlt), true, click},
};

// Prints only the row's name, so a failing case shows its name rather than the bytes of the
// struct.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class KeyDecisionTable : public testing::TestWithParam<Row> {};

TEST_P(KeyDecisionTable, DecidesWhatTheEventMeans) {
    const Row& row = GetParam();
    EXPECT_EQ(decideKey(row.event, row.pressed, row.choice), row.expected);
}

// The name generator returns Row::name, so each case reports as
// KeyDecision/KeyDecisionTable.DecidesWhatTheEventMeans/FnDownPresses and so on.
INSTANTIATE_TEST_SUITE_P(KeyDecision, KeyDecisionTable, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// RawInput has no modifiers field: HeldKeys supplies them from its own tracking, and the last
// field is the source's own repeat mark.
RawInput keyDown(int code, bool repeated = false) { return {Kind::keyDown, code, repeated}; }
RawInput keyUp(int code) { return {Kind::keyUp, code, false}; }

TEST(HeldKeys, EitherSideOfTheKeyboardHoldsTheModifier) {
    struct Side {
        int code;
        Modifier modifier;
    };
    // Each of the eight left and right modifier codes must map to its Modifier. A fresh HeldKeys
    // per side keeps one side's state out of the next.
    for (const Side side : {Side{keys::leftControl, Modifier::control}, Side{keys::rightControl, Modifier::control},
                            Side{keys::leftAlt, Modifier::alt}, Side{keys::rightAlt, Modifier::alt},
                            Side{keys::leftShift, Modifier::shift}, Side{keys::rightShift, Modifier::shift},
                            Side{keys::leftSuper, Modifier::super}, Side{keys::rightSuper, Modifier::super}}) {
        SCOPED_TRACE(testing::Message() << "key " << side.code);
        HeldKeys held;
        // An event carries the modifiers held before it: the modifier's own key-down has none.
        EXPECT_EQ(held.observe(keyDown(side.code)).held, none);
        EXPECT_EQ(held.modifiers(), Modifiers{side.modifier});
        EXPECT_EQ(held.observe(keyDown(letterA)).held, Modifiers{side.modifier});
        // The modifier's own key-up still carries it, because held is taken before the event is
        // applied; only afterwards does the set become empty.
        EXPECT_EQ(held.observe(keyUp(side.code)).held, Modifiers{side.modifier});
        EXPECT_EQ(held.modifiers(), none);
    }

    // Letting go of one side keeps the modifier held while the other side is down.
    HeldKeys held;
    // Both Control keys and Right Alt go down, giving control and alt; Left Control going up
    // leaves control held by the right key, so Space sees controlAlt. Right Control going up then
    // drops control, leaving only alt.
    held.observe(keyDown(keys::leftControl));
    held.observe(keyDown(keys::rightControl));
    held.observe(keyDown(keys::rightAlt));
    held.observe(keyUp(keys::leftControl));
    EXPECT_EQ(held.observe(keyDown(keys::space)).held, controlAlt);
    held.observe(keyUp(keys::rightControl));
    EXPECT_EQ(held.modifiers(), Modifiers{Modifier::alt});
}

TEST(HeldKeys, AKeyDownForAKeyAlreadyDownOrMarkedRepeatIsAnAutorepeat) {
    HeldKeys held;
    EXPECT_FALSE(held.observe(keyDown(keys::space)).autorepeat);
    // The second key-down with no key-up between them counts as autorepeat although its repeat
    // mark is false. The key-up clears the key, so the next down is fresh.
    EXPECT_TRUE(held.observe(keyDown(keys::space)).autorepeat);
    EXPECT_FALSE(held.observe(keyUp(keys::space)).autorepeat);
    EXPECT_FALSE(held.observe(keyDown(keys::space)).autorepeat);

    // Sources that mark repeats themselves are believed even for a key not seen going down.
    EXPECT_TRUE(held.observe(keyDown(letterA, true)).autorepeat);
    // A marked repeat also records the key as down.
    EXPECT_TRUE(held.isDown(letterA));
}

TEST(HeldKeys, ClicksAndUnknownCodesLeaveTheKeysAlone) {
    HeldKeys held;
    // Button 1 shares its number with Escape, but neither presses nor releases it.
    const RawInput leftClick{Kind::buttonDown, 1, false};
    // The click passes through with its kind unchanged and does not mark Escape down. Later, an
    // Escape that is already down stays down across a click, so its next key-down is an
    // autorepeat.
    EXPECT_EQ(held.observe(leftClick).kind, Kind::buttonDown);
    EXPECT_FALSE(held.isDown(keys::escape));
    held.observe(keyDown(keys::escape));
    held.observe(leftClick);
    EXPECT_TRUE(held.isDown(keys::escape));
    EXPECT_TRUE(held.observe(keyDown(keys::escape)).autorepeat);

    // Codes outside the tracked range, including keys::count itself, come back with their code
    // unchanged but are never recorded as down. A second key-down for them is therefore not an
    // autorepeat.
    for (const int code : {-1, keys::count, 100000}) {
        SCOPED_TRACE(code);
        const KeyEvent event = held.observe(keyDown(code));
        EXPECT_EQ(event.code, code);
        EXPECT_FALSE(event.autorepeat);
        EXPECT_FALSE(held.observe(keyDown(code)).autorepeat);
        EXPECT_FALSE(held.isDown(code));
        held.observe(keyUp(code));
    }
}

TEST(HeldKeys, ClearForgetsEveryKey) {
    HeldKeys held;
    held.observe(keyDown(keys::leftControl));
    held.observe(keyDown(keys::leftAlt));
    held.observe(keyDown(keys::space));
    // clear drops held modifiers and down keys together. Space afterwards is neither an autorepeat
    // nor carries the Control and Alt that were never seen going up.
    held.clear();

    EXPECT_EQ(held.modifiers(), none);
    EXPECT_FALSE(held.isDown(keys::space));
    const KeyEvent space = held.observe(keyDown(keys::space));
    EXPECT_FALSE(space.autorepeat);
    EXPECT_EQ(space.held, none);
}

}  // namespace key_decision_tests
}  // namespace ovrin
