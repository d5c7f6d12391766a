#include "core/shortcut/KeyCodes.h"
#include "core/shortcut/OwnInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ovrin {
// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace own_input_tests {

using Kind = RawInput::Kind;

constexpr int letterV = 47;

RawInput keyDown(int code) { return {Kind::keyDown, code, false}; }
RawInput keyUp(int code) { return {Kind::keyUp, code, false}; }

double justAbove(double t) { return std::nextafter(t, std::numeric_limits<double>::infinity()); }

TEST(OwnInput, EachAnnouncedTransitionIsClaimedOnceByKeyAndDirection) {
    OwnInput own;
    // The paste: Control+V.
    own.announce(keyDown(keys::leftControl), 10.0);
    own.announce(keyDown(letterV), 10.0);
    own.announce(keyUp(letterV), 10.0);
    own.announce(keyUp(keys::leftControl), 10.0);

    // Another key, or the right key in the other direction or as a click, is not ours.
    EXPECT_FALSE(own.claim(keyDown(keys::rightControl), 10.1));
    EXPECT_FALSE(own.claim({Kind::buttonDown, letterV, false}, 10.1));

    EXPECT_TRUE(own.claim(keyDown(keys::leftControl), 10.1));
    EXPECT_TRUE(own.claim(keyDown(letterV), 10.1));
    // The user typing V again right after the paste is the user's.
    EXPECT_FALSE(own.claim(keyDown(letterV), 10.1));
    EXPECT_TRUE(own.claim(keyUp(letterV), 10.2));
    EXPECT_FALSE(own.claim(keyUp(letterV), 10.2));
    EXPECT_TRUE(own.claim(keyUp(keys::leftControl), 10.2));
    EXPECT_FALSE(own.claim(keyUp(keys::leftControl), 10.2));
}

TEST(OwnInput, TheSameTransitionAnnouncedTwiceIsClaimedTwice) {
    OwnInput own;
    own.announce(keyDown(letterV), 1.0);
    own.announce(keyDown(letterV), 1.5);
    EXPECT_TRUE(own.claim(keyDown(letterV), 1.6));
    EXPECT_TRUE(own.claim(keyDown(letterV), 1.6));
    EXPECT_FALSE(own.claim(keyDown(letterV), 1.6));
}

TEST(OwnInput, AnAnnouncementHoldsForOneSecondAndNoLonger) {
    OwnInput own;
    own.announce(keyDown(letterV), 10.0);
    own.announce(keyUp(letterV), 10.0);
    EXPECT_TRUE(own.claim(keyDown(letterV), 10.0 + OwnInput::window));
    EXPECT_FALSE(own.claim(keyUp(letterV), justAbove(10.0 + OwnInput::window)));

    // An expired announcement does not linger to be matched by a later one's event.
    own.announce(keyDown(letterV), 20.0);
    own.announce(keyDown(keys::leftControl), 20.9);
    EXPECT_TRUE(own.claim(keyDown(keys::leftControl), 21.5));
    EXPECT_FALSE(own.claim(keyDown(letterV), 21.5));
}

TEST(OwnInput, NothingAnnouncedClaimsNothing) {
    OwnInput own;
    EXPECT_FALSE(own.claim(keyDown(letterV), 0.0));
    EXPECT_FALSE(own.claim(keyUp(letterV), 0.0));
    EXPECT_FALSE(own.claim({Kind::buttonDown, 1, false}, 0.0));
}

}  // namespace own_input_tests
}  // namespace ovrin
