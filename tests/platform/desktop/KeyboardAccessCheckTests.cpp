/*
 * Tests the keyboard access verdict, which combines the accessibility bus's state with what the X
 * display offers. Each test starts its own Xvfb server where needed and points DISPLAY at it only
 * for its scope. A bus that is off, missing or unreachable gives accessibilityOff even on a
 * capable display. With the bus on, a display with XInput2 and XTest gives allowed, and no display
 * or one without XTEST gives keyboardUnobservable.
 */
#include "platform/desktop/KeyboardAccessCheck.h"

#include "FakeDesktopServices.h"
#include "PrivateSessionBus.h"
#include "TestFolder.h"
#include "XvfbDisplay.h"
#include "platform/input/InputDevices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace ovrin;
using ovrin::platform::AccessibilityBus;
using ovrin::platform::keyboardAccess;
using Service = ovrin::test::FakeDesktopServices::Service;

namespace {

// Without the accessibility bus the key stays unheard however observable the keyboard is.
TEST(KeyboardAccessTest, AccessibilityOffWinsOverAnObservableKeyboard) {
    // The display is capable throughout, so only the bus decides each verdict below.
    test::XvfbDisplay display;
    test::ScopedEnvironment onTheDisplay("DISPLAY", display.name());
    {
        test::FakeDesktopServices services({Service::accessibilityOff});
        EXPECT_EQ(keyboardAccess(), KeyboardAccess::accessibilityOff);
    }
    {
        // A bus where no accessibility service is registered counts the same as one turned off.
        test::FakeDesktopServices noAccessibilityBus({Service::fileManager});
        EXPECT_EQ(keyboardAccess(), KeyboardAccess::accessibilityOff);
    }
    EXPECT_EQ(keyboardAccess(AccessibilityBus(test::unreachableBus())), KeyboardAccess::accessibilityOff);
}

TEST(KeyboardAccessTest, AllowedOnADisplayWithXInput2AndXTest) {
    test::FakeDesktopServices services({Service::accessibilityOn});
    test::XvfbDisplay display;
    test::ScopedEnvironment onTheDisplay("DISPLAY", display.name());
    EXPECT_EQ(keyboardAccess(), KeyboardAccess::allowed);
}

TEST(KeyboardAccessTest, UnobservableWithoutADisplayThatCanPostKeys) {
    // Readable input devices grant access whatever the display, so the expected verdict would not
    // hold.
    if (platform::inputDevicesReadable())
        GTEST_SKIP() << "this user can read a keyboard device, which allows access without any display";
    test::FakeDesktopServices services({Service::accessibilityOn});
    const test::XvfbDisplay withoutXTest({QStringLiteral("-extension"), QStringLiteral("XTEST")});
    // An empty optional unsets DISPLAY; the other case names the display started without XTEST.
    for (const std::optional<std::string>& display :
         {std::optional<std::string>(), std::optional(withoutXTest.name())}) {
        test::ScopedEnvironment onTheDisplay("DISPLAY", display);
        EXPECT_EQ(keyboardAccess(), KeyboardAccess::keyboardUnobservable) << "DISPLAY=" << display.value_or("(unset)");
    }
}

}  // namespace
