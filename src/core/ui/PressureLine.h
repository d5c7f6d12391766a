#pragma once

#include "core/ui/Geometry.h"
#include "core/ui/Ink.h"
#include "core/ui/LevelHistory.h"
#include "core/ui/MeterMode.h"

#include <deque>
#include <span>
#include <variant>
#include <vector>

namespace ovrin {

// The dictation page's meter: a pen stroke whose thickness follows the recent levels, scrolling
// left at a fixed speed and ending in the pen tip at the right. The geometry is computed here;
// a renderer only replays it.
namespace pressure_line {

inline constexpr double scrollSpeed = 70;  // points per second
inline constexpr double gridStep = 0.08;   // seconds between resampled points
// Room kept free at the right for the pen-tip dot.
inline constexpr double tipMargin = 4;
// Samples are stamped up to one buffer ahead of their arrival, so the band is drawn this far
// behind the frame's time to avoid showing levels that have not yet "happened".
inline constexpr double lag = 0.3;

// The band's half-thickness along the line: one point per grid time, x from just left of 0 to
// at or just past `width`. With reduced motion, two points at 0 and `width` for the level
// around `now`. Empty when `now` or `width` is not finite.
std::vector<Point> halfThickness(const std::deque<LevelHistory::Sample>& samples, double width, double reach,
                                 double now, bool reduceMotion);

// Midpoint smoothing: moves (or draws a line) to the first point, passes through the midpoints
// of consecutive points bending at the points themselves, and ends with a line to the last.
void trace(Path& path, std::span<const Point> points, bool move);

// The closed band around the line at height `mid`, its half-thickness from `halfThickness`.
Path band(const std::deque<LevelHistory::Sample>& samples, double width, double mid, double reach, double now,
          bool reduceMotion);

struct Stroke {
    Point from;
    Point to;
    Rgba colour;
    double lineWidth = 1;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};
struct Dot {
    Point centre;
    double radius = 0;
    Rgba colour;
    friend bool operator==(const Dot&, const Dot&) = default;
};
// Filled with a horizontal gradient from `from` (at x = `fromX`) to `to` (at x = `toX`).
struct GradientFill {
    Path path;
    double fromX = 0;
    double toX = 0;
    Rgba from;
    Rgba to;
    friend bool operator==(const GradientFill&, const GradientFill&) = default;
};
using Mark = std::variant<Stroke, Dot, GradientFill>;

// Everything one frame draws, back to front, on a canvas of `size` at time `now`.
std::vector<Mark> frame(MeterMode mode, const std::deque<LevelHistory::Sample>& samples, Size size, double now,
                        bool reduceMotion, const InkPalette& ink);

}  // namespace pressure_line

}  // namespace ovrin
