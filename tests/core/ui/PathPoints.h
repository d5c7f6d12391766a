#pragma once

#include "core/ui/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <variant>
#include <vector>

namespace ovrin::testing {

// Every point a path passes through or bends toward, in order: end points, control points,
// and for arcs their start, their end and the extreme points of the circle between them, so
// that bounds and mirror checks cover the whole outline.
inline std::vector<Point> pointsOf(const Path& path) {
    std::vector<Point> points;
    const auto onArc = [](const ArcTo& arc, double degrees) {
        const double radians = degrees * std::numbers::pi / 180;
        return Point{arc.centre.x + arc.radius * std::cos(radians), arc.centre.y + arc.radius * std::sin(radians)};
    };
    for (const auto& step : path) {
        if (const auto* move = std::get_if<MoveTo>(&step)) points.push_back(move->to);
        else if (const auto* line = std::get_if<LineTo>(&step)) points.push_back(line->to);
        else if (const auto* quad = std::get_if<QuadTo>(&step)) points.insert(points.end(), {quad->control, quad->to});
        else if (const auto* cubic = std::get_if<CubicTo>(&step))
            points.insert(points.end(), {cubic->control1, cubic->control2, cubic->to});
        else if (const auto* arc = std::get_if<ArcTo>(&step)) {
            const double from = std::min(arc->startDegrees, arc->endDegrees);
            const double to = std::max(arc->startDegrees, arc->endDegrees);
            points.push_back(onArc(*arc, arc->startDegrees));
            for (double quarter = std::floor(from / 90 + 1) * 90; quarter < to; quarter += 90)
                points.push_back(onArc(*arc, quarter));
            points.push_back(onArc(*arc, arc->endDegrees));
        }
    }
    return points;
}

// Every point has its mirror image across the horizontal line at `axis` among the points.
inline void expectMirrored(const std::vector<Point>& points, double axis, double tolerance) {
    for (const auto& point : points) {
        const bool found = std::ranges::any_of(points, [&](Point other) {
            return std::abs(other.x - point.x) <= tolerance && std::abs(other.y - (2 * axis - point.y)) <= tolerance;
        });
        EXPECT_TRUE(found) << "no mirror image of (" << point.x << ", " << point.y << ")";
    }
}

inline void expectPointsNear(const std::vector<Point>& actual, const std::vector<Point>& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << "point " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << "point " << i;
    }
}

}  // namespace ovrin::testing
