/*
 * Builds the overlay meter's outline and colour for one frame, and draws the menu bar mark from
 * the same shape. `frame` chains the steps: `level` reads the settled history, `amplitude` turns
 * it into a bulge height, `swell` draws the capsule around that bulge, and `colour` picks the fill
 * from the mode and the time.
 */
#include "core/ui/SwellMeter.h"

#include <algorithm>
#include <cmath>

namespace ovrin::swell_meter {

namespace {

// Half the thickness of the bare line, and the radius of its round ends.
constexpr double lineRadius = 1.25;
// How far in the past the level is read, and the time constant it is settled over, both in
// seconds.
constexpr double settleDelay = 0.15;
constexpr double settleOver = 0.07;
// Because this is above 1, quiet levels swell less than in proportion.
constexpr double levelExponent = 1.2;
// Finishing breathes between these opacities, once every 2π/5 seconds.
constexpr double breathLow = 0.45;
constexpr double breathSwing = 0.3;
constexpr double breathSpeed = 5;
constexpr double breathStill = 0.6;

}  // namespace

double level(MeterMode mode, const LevelHistory& levels, double now) {
    if (mode != MeterMode::listening) return 0;
    return levels.settledLevel(now - settleDelay, settleOver);
}

double amplitude(double height, double level) {
    // The level is clamped to 0–1, so the result runs from lineRadius in silence to half the
    // height at level 1. With height 20 and level 0.5: 0.5^1.2 ≈ 0.435, and 8.75 × 0.435 + 1.25 ≈
    // 5.06.
    return (height * 0.5 - lineRadius) * std::pow(std::clamp(level, 0.0, 1.0), levelExponent) + lineRadius;
}

Path swell(Size size, double amplitude) {
    const double w = size.width, m = size.height / 2;
    // When amplitude equals lineRadius, the crest and trough meet the flat edges and the outline
    // is a plain capsule.
    const double top = m - lineRadius, bottom = m + lineRadius, crest = m - amplitude, trough = m + amplitude;
    return {
        MoveTo{{lineRadius, top}},
        LineTo{{0.16 * w, top}},
        CubicTo{{0.32 * w, top}, {0.36 * w, crest}, {0.5 * w, crest}},
        CubicTo{{0.64 * w, crest}, {0.68 * w, top}, {0.84 * w, top}},
        LineTo{{w - lineRadius, top}},
        ArcTo{{w - lineRadius, m}, lineRadius, -90, 90},
        LineTo{{0.84 * w, bottom}},
        CubicTo{{0.68 * w, bottom}, {0.64 * w, trough}, {0.5 * w, trough}},
        CubicTo{{0.36 * w, trough}, {0.32 * w, bottom}, {0.16 * w, bottom}},
        LineTo{{lineRadius, bottom}},
        ArcTo{{lineRadius, m}, lineRadius, 90, 270},
        ClosePath{},
    };
}

Rgba colour(MeterMode mode, double now, bool reduceMotion, const InkPalette& ink) {
    if (mode == MeterMode::failed) return ink.red;
    if (mode != MeterMode::finishing) return ink.text;
    // Without reduced motion the sine maps opacity from 0.45 at its lowest to 0.75 at its highest.
    // The still value 0.6 is the middle of that range.
    const double opacity =
        reduceMotion ? breathStill : (std::sin(now * breathSpeed) + 1) * breathSwing * 0.5 + breathLow;
    return ink.text.withAlpha(opacity);
}

Frame frame(MeterMode mode, const LevelHistory& levels, Size size, double now, bool reduceMotion,
            const InkPalette& ink) {
    return {swell(size, amplitude(size.height, level(mode, levels, now))), colour(mode, now, reduceMotion, ink)};
}

Path mark(Rect bounds, double weight, double swell) {
    const double w = bounds.width, m = bounds.y + bounds.height * 0.5, x0 = bounds.x;
    // The bulge is never thinner than the line. With width 20, weight 0.05 and swell 0.27, r is 1
    // and s is 5.4.
    const double r = weight * w, s = std::max(weight, swell) * w;
    const auto at = [&](double fraction) { return x0 + fraction * w; };
    return {
        MoveTo{{at(0.08), m - r}},
        LineTo{{at(0.22), m - r}},
        CubicTo{{at(0.34), m - r}, {at(0.38), m - s}, {at(0.5), m - s}},
        CubicTo{{at(0.62), m - s}, {at(0.66), m - r}, {at(0.78), m - r}},
        LineTo{{at(0.92), m - r}},
        ArcTo{{at(0.92), m}, r, -90, 90},
        LineTo{{at(0.78), m + r}},
        CubicTo{{at(0.66), m + r}, {at(0.62), m + s}, {at(0.5), m + s}},
        CubicTo{{at(0.38), m + s}, {at(0.34), m + r}, {at(0.22), m + r}},
        LineTo{{at(0.08), m + r}},
        ArcTo{{at(0.08), m}, r, 90, 270},
        ClosePath{},
    };
}

}  // namespace ovrin::swell_meter
