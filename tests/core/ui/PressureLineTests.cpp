/*
 * Checks the pressure line. halfThickness resamples a level history onto a grid that scrolls with
 * the clock and yields half-thicknesses. band mirrors them about a mid line into a closed outline,
 * trace turns points into quadratic curves, and frame picks the marks for each meter mode. Tests
 * feed fixed or speech-like histories and check exact points, grid spacing, bounds and symmetry.
 */
#include "core/ui/PressureLine.h"

#include "PathPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

using namespace ovrin;
using namespace ovrin::testing;

namespace {

using Samples = std::deque<LevelHistory::Sample>;

// A 56-point line shows 0.8 seconds; at 10.04 the grid of 0.08-second steps starts at 9.12.
constexpr double width = 56;
// Largest half-thickness above the bare line; the tests bound every y by reach + 1.
constexpr double reach = 15;
constexpr double now = 10.04;

// Pairs of time and level that rise to 1.0 at 9.7 and fall by 9.8, all within the 0.8 seconds
// shown before now.
const Samples fourSamples{{9.5, 0.2}, {9.6, 0.8}, {9.7, 1.0}, {9.8, 0.5}};

// A level history of speech-like ups and downs at 47 samples per second.
Samples speech(double from, double to) {
    Samples samples;
    // The product of sin and cos stays in [−1, 1], so every level lies between 0 and 1.
    for (double t = from; t <= to; t += 1 / 47.0)
        samples.push_back({t, 0.5 + 0.5 * std::sin(t * 7) * std::cos(t * 2.3)});
    return samples;
}

// Only the x coordinates, so the grid spacing can be checked step by step.
std::vector<double> xs(const std::vector<Point>& points) {
    std::vector<double> values;
    for (const auto& point : points) values.push_back(point.x);
    return values;
}

TEST(PressureLine, ResamplesTheHistoryOnTheScrollingGrid) {
    const auto points = pressure_line::halfThickness(fourSamples, width, reach, now, false);

    // Gaussian-weighted averages (σ 0.09 s, window ±0.27 s, weight floor 6.36) lifted to the
    // power 1.3, scaled by the reach, tapered over the last 28 points and thickened by 1.
    expectPointsNear(points,
                     {{-8.4, 1.0},
                      {-2.8, 1.0},
                      {2.8, 1.003435597541803},
                      {8.4, 1.0528234064471431},
                      {14.0, 1.3333146365134247},
                      {19.6, 2.128253043761812},
                      {25.2, 3.2721604503240114},
                      {30.8, 3.7172868819229423},
                      {36.4, 2.6762659670364926},
                      {42.0, 1.4850892077344289},
                      {47.6, 1.049719047011663},
                      {53.2, 1.0006211964665086},
                      {58.8, 1.0}},
                     1e-9);
}

// With reduced motion the band is flat: two points, at 0 and at the width, sharing one
// half-thickness for the level around 9.65, between the 0.8 and 1.0 samples.
TEST(PressureLine, ReducedMotionIsAFlatBandForTheLevelAroundNow) {
    const auto points = pressure_line::halfThickness(fourSamples, width, reach, 9.65, true);
    expectPointsNear(points, {{0, 3.7333128253199255}, {width, 3.7333128253199255}}, 1e-9);
}

// With no samples every point is the bare line of 1 at any clock time, large ones included, with
// or without reduced motion, and the result is never empty.
TEST(PressureLine, SilenceIsABareTwoPointLineAtAnyTime) {
    for (const double time : {0.0, 10.04, 757382400.123}) {
        for (const bool reduceMotion : {false, true}) {
            const auto points = pressure_line::halfThickness({}, width, reach, time, reduceMotion);
            ASSERT_FALSE(points.empty());
            for (const auto& point : points) EXPECT_EQ(point.y, 1) << time;
        }
    }
}

// Three clock times and three widths, one of them (333.3) not a multiple of 5.6, must all keep the
// 5.6-point spacing and reach past both edges.
TEST(PressureLine, SpansTheCanvasInEvenStepsWithinTheReach) {
    const auto samples = speech(757382390, 757382400.5);
    for (const double time : {757382395.0, 757382399.987, 757382400.3}) {
        for (const double canvas : {48.0, 100.0, 333.3}) {
            const auto points = pressure_line::halfThickness(samples, canvas, reach, time, false);
            ASSERT_GE(points.size(), 3u);
            // The first point lies just left of the canvas, the last at or just past its end.
            EXPECT_LE(points.front().x, -5.6 + 1e-6);
            EXPECT_GT(points.front().x, -11.2 - 1e-6);
            EXPECT_GE(points.back().x, canvas);
            EXPECT_LT(points.back().x, canvas + 5.6);
            const auto steps = xs(points);
            for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_NEAR(steps[i] - steps[i - 1], 5.6, 1e-5);
            for (const auto& point : points) {
                EXPECT_GE(point.y, 1);
                EXPECT_LE(point.y, reach + 1);
            }
            // The band narrows to the bare line at the pen tip.
            EXPECT_EQ(points.back().y, 1);
        }
    }
}

// With reduced motion a 5-point canvas gives two equal half-thicknesses. The band then runs
// forward along the top at 20 − y, goes straight down at x 5, and comes back along the bottom at
// 20 + y.
TEST(PressureLine, BandIsTheSmoothedThicknessMirroredAroundTheMidLine) {
    // Three half-thicknesses give the top edge left to right, then the bottom edge back.
    const Samples loud{{9.9, 1}, {9.95, 1}, {10.0, 1}};
    const auto half = pressure_line::halfThickness(loud, 5, reach, 10.0, true);
    ASSERT_EQ(half.size(), 2u);
    const double y = half[0].y;

    const Path band = pressure_line::band(loud, 5, 20, reach, 10.0, true);

    const Path expected{
        MoveTo{{0, 20 - y}}, QuadTo{{0, 20 - y}, {2.5, 20 - y}}, LineTo{{5, 20 - y}},
        LineTo{{5, 20 + y}}, QuadTo{{5, 20 + y}, {2.5, 20 + y}}, LineTo{{0, 20 + y}},
        ClosePath{},
    };
    EXPECT_EQ(band, expected);
}

// Each curve bends toward a point and ends halfway to the next. (0,0), (2,4), (6,0) gives quads
// ending at (1,2) and (4,2), then a line to the last point. With move false, the first step is a
// line rather than a move. Empty input adds nothing.
TEST(PressureLine, TracePassesThroughMidpointsAndBendsAtThePoints) {
    const std::vector<Point> points{{0, 0}, {2, 4}, {6, 0}};
    Path moved;
    pressure_line::trace(moved, points, true);
    EXPECT_EQ(moved, (Path{MoveTo{{0, 0}}, QuadTo{{0, 0}, {1, 2}}, QuadTo{{2, 4}, {4, 2}}, LineTo{{6, 0}}}));

    Path joined{MoveTo{{9, 9}}};
    pressure_line::trace(joined, std::vector<Point>{{1, 1}}, false);
    EXPECT_EQ(joined, (Path{MoveTo{{9, 9}}, LineTo{{1, 1}}, LineTo{{1, 1}}}));

    Path untouched;
    pressure_line::trace(untouched, {}, true);
    EXPECT_TRUE(untouched.empty());
}

// In both motion settings the middle mark is the gradient band. Every outline point, arc extremes
// included, has a mirror across y 20 and stays inside the 40-point height.
TEST(PressureLine, LiveBandIsSymmetricAndStaysInsideTheCanvas) {
    const auto samples = speech(757382390, 757382400.5);
    const Size size{200, 40};
    for (const bool reduceMotion : {false, true}) {
        const auto marks =
            pressure_line::frame(MeterMode::listening, samples, size, 757382400.2, reduceMotion, ink::light);
        ASSERT_EQ(marks.size(), 3u);
        const auto& band = std::get<pressure_line::GradientFill>(marks[1]);
        const auto points = pointsOf(band.path);
        ASSERT_FALSE(points.empty());
        // Mirrored around the mid line, the outline's points are the same points.
        expectMirrored(points, 20, 1e-9);
        for (const auto& point : points) {
            EXPECT_GE(point.y, 0);
            EXPECT_LE(point.y, size.height);
        }
    }
}

// Resting draws only the rule. Done draws a stronger line and a 2.5 dot. Failed draws a red line
// broken between 56 and 80. Listening and finishing draw the rule, the band and a 3.5 dot at the
// tip.
TEST(PressureLine, EachModeDrawsItsOwnMarks) {
    using namespace pressure_line;
    const Size size{104, 30};  // a 100-point line at height 15, 4 points kept for the tip
    const auto& ink = ink::light;

    EXPECT_EQ(frame(MeterMode::resting, {}, size, now, false, ink),
              (std::vector<Mark>{Stroke{{0, 15}, {100, 15}, ink.rule, 1}}));
    EXPECT_EQ(
        frame(MeterMode::done, {}, size, now, false, ink),
        (std::vector<Mark>{Stroke{{0, 15}, {100, 15}, ink.text.withAlpha(0.55), 1.25}, Dot{{100, 15}, 2.5, ink.text}}));
    EXPECT_EQ(
        frame(MeterMode::failed, {}, size, now, false, ink),
        (std::vector<Mark>{Stroke{{0, 15}, {56, 15}, ink.red, 1.25}, Stroke{{80, 15}, {100, 15}, ink.red, 1.25}}));

    for (const auto mode : {MeterMode::listening, MeterMode::finishing}) {
        const auto marks = frame(mode, {}, size, now, false, ink);
        ASSERT_EQ(marks.size(), 3u);
        EXPECT_EQ(marks[0], Mark(Stroke{{0, 15}, {100, 15}, ink.rule, 1}));
        const auto& band = std::get<GradientFill>(marks[1]);
        // No samples: a band one point either side of the line, drawn 0.3 seconds behind.
        EXPECT_EQ(band.path, pressure_line::band({}, 100, 15, 14, now - 0.3, false));
        for (const auto& point : pointsOf(band.path)) EXPECT_EQ(std::abs(point.y - 15), 1);
        EXPECT_EQ(band.fromX, 0);
        EXPECT_EQ(band.toX, 100);
        // The gradient runs from ink::mix of paper and text at 0.22 at x 0 to plain text at the
        // line's end.
        EXPECT_EQ(band.from, ink::mix(ink.paper, ink.text, 0.22));
        EXPECT_EQ(band.to, ink.text);
        EXPECT_EQ(marks[2], Mark(Dot{{100, 15}, 3.5, ink.text}));
    }
}

// A 100-high canvas keeps the reach at 15, where the 30-high canvas above gets 14. The line is
// again 4 points narrower than the canvas, here 200.
TEST(PressureLine, ReachIsCappedForTallCanvases) {
    const Samples loud = speech(0, 20);
    const auto marks = pressure_line::frame(MeterMode::listening, loud, {204, 100}, 19, false, ink::light);
    const auto& band = std::get<pressure_line::GradientFill>(marks[1]);
    EXPECT_EQ(band.path, pressure_line::band(loud, 200, 50, 15, 19 - 0.3, false));
}

// A clock time that is NaN or infinite yields no points and no band path.
TEST(PressureLine, TimesThatAreNotNumbersDrawNoBand) {
    EXPECT_TRUE(pressure_line::halfThickness(fourSamples, width, reach, NAN, false).empty());
    EXPECT_TRUE(pressure_line::halfThickness(fourSamples, width, reach, INFINITY, false).empty());
    EXPECT_TRUE(pressure_line::band(fourSamples, width, 20, reach, NAN, false).empty());
    // Far beyond any real clock the grid no longer advances; it still ends.
    EXPECT_LE(pressure_line::halfThickness({}, width, reach, 1e300, false).size(), 20u);
}

}  // namespace
