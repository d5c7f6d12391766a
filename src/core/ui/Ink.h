#pragma once

#include <cstdint>

namespace ovrin {

// An sRGB colour with straight (not premultiplied) alpha, each component 0...1.
struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Rgba fromHex(std::uint32_t rgb) {
        return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1};
    }
    constexpr Rgba withAlpha(double opacity) const { return {red, green, blue, alpha * opacity}; }
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class Appearance { light, dark };

// The application's few colours. Everything is drawn in near-black ink on near-white paper, or
// the reverse in a dark desktop; red is kept for failure alone.
struct InkPalette {
    Rgba text;       // text, strokes, outlines of pressed keycaps
    Rgba secondary;  // secondary text
    Rgba fresh;      // freshly dictated text before it dries into `text`
    Rgba red;        // failure stroke
    Rgba paper;      // panel and keycap backgrounds, text on prominent buttons
    Rgba rule;       // hairlines, the resting baseline
    friend bool operator==(const InkPalette&, const InkPalette&) = default;
};

namespace ink {

inline constexpr double ruleOpacity = 0.14;

inline constexpr InkPalette light{
    .text = Rgba::fromHex(0x111111),
    .secondary = Rgba::fromHex(0x636366),
    .fresh = Rgba::fromHex(0x767676),
    .red = Rgba::fromHex(0xB93026),
    .paper = Rgba::fromHex(0xFDFDFD),
    .rule = Rgba::fromHex(0x111111).withAlpha(ruleOpacity),
};

// Dark paper is the desktop's own window background, so the panels sit in the desktop's theme.
constexpr InkPalette dark(Rgba windowBackground) {
    return {
        .text = Rgba::fromHex(0xEBEBEB),
        .secondary = Rgba::fromHex(0xA3A3A8),
        .fresh = Rgba::fromHex(0x98989D),
        .red = Rgba::fromHex(0xFF8275),
        .paper = windowBackground,
        .rule = Rgba::fromHex(0xEBEBEB).withAlpha(ruleOpacity),
    };
}

constexpr InkPalette palette(Appearance appearance, Rgba darkWindowBackground) {
    return appearance == Appearance::dark ? dark(darkWindowBackground) : light;
}

// `from` moved toward `to` by `amount` (0...1) in a perceptual colour space (Oklab), so that
// equal steps look equally far apart, as when fresh grey text dries into ink.
Rgba mix(Rgba from, Rgba to, double amount);

}  // namespace ink

}  // namespace ovrin
