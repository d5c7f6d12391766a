#pragma once

#include <variant>
#include <vector>

namespace ovrin {

// Plain drawing geometry in device-independent pixels, y growing downwards, so that what the
// meters and the overlay draw can be computed and checked without a window system.

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    double midX() const { return x + width * 0.5; }
    // Half-open, like a pixel grid: a pointer on the edge between two stacked screens belongs
    // to exactly one of them.
    bool contains(Point point) const { return point.x >= x && point.x < right() && point.y >= y && point.y < bottom(); }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A path as a list of drawing steps, for a renderer to replay one for one.
struct MoveTo {
    Point to;
    friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
struct LineTo {
    Point to;
    friend bool operator==(const LineTo&, const LineTo&) = default;
};
struct QuadTo {
    Point control;
    Point to;
    friend bool operator==(const QuadTo&, const QuadTo&) = default;
};
struct CubicTo {
    Point control1;
    Point control2;
    Point to;
    friend bool operator==(const CubicTo&, const CubicTo&) = default;
};
// An arc of the circle around `centre`, continuing the path from wherever it stands (a line is
// drawn to the arc's start if they differ). Angles are in degrees from the positive x axis,
// growing clockwise on screen (y down), so −90 is the top of the circle; the arc runs from
// `startDegrees` to `endDegrees`, clockwise when the end is greater.
struct ArcTo {
    Point centre;
    double radius = 0;
    double startDegrees = 0;
    double endDegrees = 0;
    friend bool operator==(const ArcTo&, const ArcTo&) = default;
};
struct ClosePath {
    friend bool operator==(const ClosePath&, const ClosePath&) = default;
};

using PathStep = std::variant<MoveTo, LineTo, QuadTo, CubicTo, ArcTo, ClosePath>;
using Path = std::vector<PathStep>;

}  // namespace ovrin
