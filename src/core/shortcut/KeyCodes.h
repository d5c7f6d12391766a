#pragma once

namespace ovrin::keys {

// Keys are named by their Linux input codes (linux/input-event-codes.h) everywhere in the
// program, whichever source heard them: an X11 key code is the input code plus 8.
inline constexpr int x11Offset = 8;

inline constexpr int escape = 1;
inline constexpr int leftControl = 29;
inline constexpr int leftShift = 42;
inline constexpr int rightShift = 54;
inline constexpr int leftAlt = 56;
inline constexpr int space = 57;
inline constexpr int capsLock = 58;
inline constexpr int rightControl = 97;
inline constexpr int rightAlt = 100;
inline constexpr int leftSuper = 125;
inline constexpr int rightSuper = 126;
inline constexpr int fn = 0x1d0;
// One past the highest key code the kernel defines (KEY_MAX is 0x2ff).
inline constexpr int count = 0x300;

// The mouse buttons that count as a click: left, middle and right. Wheel "buttons" do not.
inline constexpr int firstClickButton = 1;
inline constexpr int lastClickButton = 3;

}  // namespace ovrin::keys
