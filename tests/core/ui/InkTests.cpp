/*
 * Checks the fixed light and dark ink palettes and the perceptual colour mix. The light palette is
 * a constant, while the dark one is built from the desktop background, which becomes its paper;
 * palette chooses between the two by Appearance. The mix test computes the expected grey
 * separately with perceptualGrey and compares each channel, and expectRgb compares components
 * given as 0–255 values.
 */
#include "core/ui/Ink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ovrin;

namespace {

void expectRgb(Rgba colour, int red, int green, int blue) {
    EXPECT_NEAR(colour.red * 255, red, 1e-9);
    EXPECT_NEAR(colour.green * 255, green, 1e-9);
    EXPECT_NEAR(colour.blue * 255, blue, 1e-9);
}

TEST(Ink, LightPaletteIsNearBlackOnNearWhite) {
    const auto& ink = ink::light;
    expectRgb(ink.text, 0x11, 0x11, 0x11);
    expectRgb(ink.secondary, 0x63, 0x63, 0x66);
    expectRgb(ink.fresh, 0x76, 0x76, 0x76);
    expectRgb(ink.red, 0xB9, 0x30, 0x26);
    expectRgb(ink.paper, 253, 253, 253);
    // The rule colour is the text colour at 14% opacity rather than a separate constant, in both
    // palettes.
    EXPECT_EQ(ink.rule, ink.text.withAlpha(0.14));
    for (const Rgba colour : {ink.text, ink.secondary, ink.fresh, ink.red, ink.paper}) EXPECT_EQ(colour.alpha, 1);
}

TEST(Ink, DarkPaletteIsLightInkOnTheDesktopsOwnBackground) {
    const Rgba background{0.14, 0.15, 0.16, 1};
    const auto ink = ink::dark(background);
    expectRgb(ink.text, 0xEB, 0xEB, 0xEB);
    expectRgb(ink.secondary, 0xA3, 0xA3, 0xA8);
    expectRgb(ink.fresh, 0x98, 0x98, 0x9D);
    expectRgb(ink.red, 0xFF, 0x82, 0x75);
    EXPECT_EQ(ink.paper, background);
    EXPECT_EQ(ink.rule, ink.text.withAlpha(0.14));

    EXPECT_EQ(ink::palette(Appearance::dark, background), ink);
    // The light palette ignores the background passed in.
    EXPECT_EQ(ink::palette(Appearance::light, background), ink::light);
}

// For greys Oklab's lightness is the cube root of the linear intensity, so a perceptual mix of
// two greys is the cube of the mixed cube roots.
double perceptualGrey(double from, double to, double amount) {
    // Standard sRGB decoding, linear below 0.04045 and a 2.4 power curve above; the return applies
    // the matching encoding, so the result is back in display components.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double lightness = std::cbrt(linear(from)) + (std::cbrt(linear(to)) - std::cbrt(linear(from))) * amount;
    const double mixed = std::pow(lightness, 3);
    return mixed <= 0.0031308 ? 12.92 * mixed : 1.055 * std::pow(mixed, 1 / 2.4) - 0.055;
}

TEST(Ink, MixesPerceptually) {
    const auto& ink = ink::light;
    for (const double amount : {0.0, 0.22, 0.5, 1.0}) {
        // Amount 0 gives paper and 1 gives text; all three channels share one expected value
        // because both colours are greys.
        const Rgba mixed = ink::mix(ink.paper, ink.text, amount);
        const double expected = perceptualGrey(ink.paper.red, ink.text.red, amount);
        EXPECT_NEAR(mixed.red, expected, 1e-6) << amount;
        EXPECT_NEAR(mixed.green, expected, 1e-6) << amount;
        EXPECT_NEAR(mixed.blue, expected, 1e-6) << amount;
        EXPECT_EQ(mixed.alpha, 1);
    }
    // 22% ink on paper is a light grey, well above the halfway point of the components.
    EXPECT_GT(ink::mix(ink.paper, ink.text, 0.22).red, 0.7);

    // Colours come back unchanged at the ends, and amounts outside 0...1 stop there.
    for (const double amount : {0.0, -1.0}) {
        // Amounts below 0 act as 0 and above 1 act as 1, so -1 and 2 give the same colours as the
        // ends.
        const Rgba mixed = ink::mix(ink.fresh, ink.red, amount);
        EXPECT_NEAR(mixed.red, ink.fresh.red, 1e-6);
        EXPECT_NEAR(mixed.blue, ink.fresh.blue, 1e-6);
    }
    for (const double amount : {1.0, 2.0}) {
        const Rgba mixed = ink::mix(ink.fresh, ink.red, amount);
        EXPECT_NEAR(mixed.red, ink.red.red, 1e-6);
        EXPECT_NEAR(mixed.green, ink.red.green, 1e-6);
        EXPECT_NEAR(mixed.blue, ink.red.blue, 1e-6);
    }
}

}  // namespace
