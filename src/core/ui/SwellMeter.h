#pragma once

#include "core/ui/Geometry.h"
#include "core/ui/Ink.h"
#include "core/ui/LevelHistory.h"
#include "core/ui/MeterMode.h"

namespace ovrin {

// The overlay's compact meter: a thin capsule whose middle swells with the settled level, and
// the menu bar's still mark drawn from the same outline.
namespace swell_meter {

// The level the swell follows at `now`: the history settled over a short time constant, read a
// little in the past because samples are stamped ahead of their arrival. 0 unless listening.
double level(MeterMode mode, const LevelHistory& levels, double now);

// Half the swell's height at its middle: the bare line's half-thickness in silence, the full
// half-height of the canvas at level 1.
double amplitude(double height, double level);

// The closed outline on a canvas of `size`: a capsule 2.5 points thick with round ends, whose
// middle bulges to `amplitude` above and below the centre line.
Path swell(Size size, double amplitude);

// The fill colour: red when failed, ink breathing in and out while finishing (held still with
// reduced motion), plain ink otherwise.
Rgba colour(MeterMode mode, double now, bool reduceMotion, const InkPalette& ink);

struct Frame {
    Path path;
    Rgba colour;
    friend bool operator==(const Frame&, const Frame&) = default;
};
Frame frame(MeterMode mode, const LevelHistory& levels, Size size, double now, bool reduceMotion,
            const InkPalette& ink);

// The menu bar mark in `bounds`: the same outline family with `weight` as the line's
// half-thickness and `swell` as the bulge's, both fractions of the width (the bulge never
// thinner than the line).
Path mark(Rect bounds, double weight, double swell);

// The mark's proportions while recording and while idle.
inline constexpr double markWeight = 0.05;
inline constexpr double markSwellWriting = 0.27;
inline constexpr double markSwellIdle = 0.13;

}  // namespace swell_meter

}  // namespace ovrin
