// Finding the keys of the paste shortcut in the keyboard map, and the modifiers the user holds.
#include "platform/x11/KeyboardMap.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <map>

namespace ovrin::platform {
namespace {

// A map from a few keys' keysyms; every other key between `first` and `last` has none.
KeyboardMap mapOf(std::uint8_t perKeycode, const std::map<Keycode, std::vector<Keysym>>& keys, Keycode first = 8,
                  Keycode last = 80) {
    // keysyms is one flat row of perKeycode columns per keycode, starting at first. A key k's
    // column c therefore sits at (k - first) * perKeycode + c.
    KeyboardMap map{first, perKeycode, {}};
    for (int keycode = first; keycode <= last; ++keycode) {
        // Keys not given get an empty list. resize pads every row to exactly perKeycode entries,
        // so us holds 73 keycodes of 2 columns, 146 keysyms in all. A key given more than
        // perKeycode keysyms would lose the extras.
        auto keysyms = keys.contains(static_cast<Keycode>(keycode)) ? keys.at(static_cast<Keycode>(keycode))
                                                                    : std::vector<Keysym>{};
        keysyms.resize(perKeycode, 0);  // NoSymbol
        map.keysyms.insert(map.keysyms.end(), keysyms.begin(), keysyms.end());
    }
    return map;
}

// Dvorak moves v from key 55 to key 60 and puts k on 55, so a lookup must follow the map rather
// than a fixed key.
const auto us = mapOf(2, {{37, {XK_Control_L}}, {50, {XK_Shift_L}}, {55, {XK_v, XK_V}}, {60, {XK_period}}});
const auto dvorak = mapOf(2, {{37, {XK_Control_L}}, {50, {XK_Shift_L}}, {55, {XK_k, XK_K}}, {60, {XK_v, XK_V}}});
// Russian first, US as the second group: v is in the second group's columns only.
const auto russian = mapOf(4, {{55, {XK_Cyrillic_em, XK_Cyrillic_EM, XK_v, XK_V}}});
// A letter that some key has on its shifted level and a later key has unshifted.
const auto shiftedFirst = mapOf(2, {{20, {XK_x, XK_v}}, {30, {XK_v, XK_V}}});

// In the Russian map v appears only in columns 2 and 3 of key 55. In shiftedFirst, key 20 has v on
// its shifted level before key 30 has it unshifted, and 30 is expected.
TEST(KeyboardMap, TheKeyForAKeysymFollowsTheLayout) {
    struct Case {
        const char* name;
        const KeyboardMap& map;
        Keysym keysym;
        std::optional<Keycode> keycode;
    };
    const Case cases[] = {
        {"US v", us, XK_v, 55},
        {"US Control", us, XK_Control_L, 37},
        {"US Shift", us, XK_Shift_L, 50},
        {"Dvorak v", dvorak, XK_v, 60},
        {"v of the second group", russian, XK_v, 55},
        {"the unshifted v wins", shiftedFirst, XK_v, 30},
        {"missing", us, XK_w, std::nullopt},
        {"an empty map", KeyboardMap{}, XK_v, std::nullopt},
    };
    for (const auto& [name, map, keysym, keycode] : cases) EXPECT_EQ(keycodeFor(map, keysym), keycode) << name;
}

// The map runs to 140 so that keys 108 and 133 exist. Caps Lock on 66 and Num Lock on 77 are left
// out of the result, which comes in ascending keycode order.
TEST(KeyboardMap, ModifierKeysAreFoundWhereverTheyAre) {
    const auto map = mapOf(2,
                           {{37, {XK_Control_L}},
                            {50, {XK_Shift_L}},
                            {55, {XK_v, XK_V}},
                            {64, {XK_Alt_L, XK_Meta_L}},
                            {108, {XK_ISO_Level3_Shift}},
                            {133, {XK_Super_L}},
                            {66, {XK_Caps_Lock}},
                            {77, {XK_Num_Lock}}},
                           8, 140);
    EXPECT_EQ(keycodesWith(map, shortcutModifierKeysyms()), (std::vector<Keycode>{37, 50, 64, 108, 133}));
}

// The us map ends at 80 and nothing is on 80, so 80 is found. In the second map, 80 has a symbol
// and 79 has one only on its second level, so the answer drops to 78. With both keys used, or with
// no keys at all, there is none.
TEST(KeyboardMap, TheEmptyKeyIsTheHighestWithNoKeysymAtAnyLevel) {
    EXPECT_EQ(emptyKeycode(us), 80);
    EXPECT_EQ(emptyKeycode(mapOf(2, {{80, {XK_a}}, {79, {0, XK_B}}})), 78) << "a symbol on any level counts";
    EXPECT_EQ(emptyKeycode(mapOf(1, {{8, {XK_a}}, {9, {XK_b}}}, 8, 9)), std::nullopt);
    EXPECT_EQ(emptyKeycode(KeyboardMap{}), std::nullopt);
}

// Every case puts Right Alt on key 108. Either ISO_Level3_Shift on any level or Mode_switch makes
// it type characters. The same symbol on another key, or a map that ends before 108, gives false.
TEST(KeyboardMap, RightAltIsAltGrWhereTheLayoutPutsTheThirdLevelOnIt) {
    struct Case {
        const char* name;
        KeyboardMap map;
        bool altGr;
    };
    const Case cases[] = {
        {"US", mapOf(4, {{108, {XK_Alt_R, XK_Meta_R}}}, 8, 140), false},
        {"German", mapOf(4, {{108, {XK_ISO_Level3_Shift}}}, 8, 140), true},
        {"AltGr on a shifted level", mapOf(4, {{108, {XK_Alt_R, XK_ISO_Level3_Shift}}}, 8, 140), true},
        {"Mode_switch", mapOf(2, {{108, {XK_Mode_switch}}}, 8, 140), true},
        {"AltGr only on another key", mapOf(2, {{92, {XK_ISO_Level3_Shift}}, {108, {XK_Alt_R}}}, 8, 140), false},
        {"a map that ends before the key", mapOf(2, {{20, {XK_a}}}, 8, 100), false},
        {"an empty map", KeyboardMap{}, false},
    };
    for (const auto& [name, map, altGr] : cases) EXPECT_EQ(rightAltTypesCharacters(map), altGr) << name;
}

// KeysDown holds one bit per keycode, key k at byte k / 8 and bit k % 8. Key 50 is bit 2 of byte
// 6.
TEST(KeyboardMap, KeysDownAreReadFromTheServersBits) {
    KeysDown keys{};
    keys[50 / 8] |= 1 << (50 % 8);
    const std::vector<Keycode> modifiers{37, 50};
    const std::vector<Keycode> others{37, 51, 49};
    EXPECT_TRUE(anyDown(keys, modifiers));
    EXPECT_FALSE(anyDown(keys, others));
    EXPECT_FALSE(anyDown(KeysDown{}, modifiers));
    keys = {};
    // Bit 7 of byte 31 is key 31 * 8 + 7 = 255.
    keys[31] = 0x80;  // key code 255, the last
    EXPECT_TRUE(anyDown(keys, std::vector<Keycode>{255}));
}

}  // namespace
}  // namespace ovrin::platform
