/*
 * Checks the swell meter. amplitude maps a level to a half-height between the bare 1.25 line and
 * half the canvas. swell builds a closed capsule whose upper and lower cubics rise to that
 * amplitude around the middle. level reads a settled level only while listening, colour picks ink
 * by mode, and mark fits the shape into a rectangle. Paths are read back through pointsOf, which
 * adds arc extremes, so tests can compare exact coordinates, mirror symmetry and canvas bounds.
 */
#include "core/ui/SwellMeter.h"

#include "PathPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <vector>

using namespace ovrin;
using namespace ovrin::testing;

namespace {

// The overlay's meter: 48 points wide, 20 high.
constexpr Size meter{48, 20};

// One second of steady loud audio in buffers of four levels, the last one arriving at `end`.
LevelHistory steady(float level, double end) {
    LevelHistory history;
    const std::vector<float> buffer(4, level);
    // Buffers of four equal levels are pushed 0.0853 seconds apart, starting one second before
    // end. The 1e-9 slack keeps rounding from dropping a buffer that lands on end.
    for (double at = end - 1; at <= end + 1e-9; at += 0.0853) history.push(buffer, 0.0853, at);
    return history;
}

// Level 0 gives amplitude 1.25. The top runs move, line, two cubics, line and the right arc; the
// bottom runs the mirrored steps, the left arc and a close, 12 steps in all.
TEST(SwellMeter, SilenceIsACapsuleTwoAndAHalfPointsThick) {
    const Path path = swell_meter::swell(meter, swell_meter::amplitude(meter.height, 0));

    // Centre line at 10, edges 1.25 either side; curve knots at 16%, 32%, 36%, 50%, 64%, 68%
    // and 84% of the width; round ends of radius 1.25.
    ASSERT_EQ(path.size(), 12u);
    expectPointsNear(pointsOf(path), {{1.25, 8.75},                                    // move
                                      {7.68, 8.75},                                    // line
                                      {15.36, 8.75},  {17.28, 8.75},  {24, 8.75},      // cubic
                                      {30.72, 8.75},  {32.64, 8.75},  {40.32, 8.75},   // cubic
                                      {46.75, 8.75},                                   // line
                                      {46.75, 8.75},  {48, 10},       {46.75, 11.25},  // right end
                                      {40.32, 11.25},                                  // line
                                      {32.64, 11.25}, {30.72, 11.25}, {24, 11.25},     // cubic
                                      {17.28, 11.25}, {15.36, 11.25}, {7.68, 11.25},   // cubic
                                      {1.25, 11.25},                                   // line
                                      {1.25, 11.25},  {0, 10},        {1.25, 8.75}},   // left end
                     1e-9);
    // The right end is a half circle round (46.75, 10) from −90 to 90 degrees, and the left one
    // round (1.25, 10) from 90 to 270, so pointsOf adds (48, 10) and (0, 10).
    EXPECT_EQ(path[5], PathStep(ArcTo{{46.75, 10}, 1.25, -90, 90}));
    EXPECT_EQ(path[10], PathStep(ArcTo{{1.25, 10}, 1.25, 90, 270}));
    EXPECT_EQ(path.back(), PathStep(ClosePath{}));
}

// Levels are held to [0, 1], so 1.5 gives the full 10 and −1 the bare 1.25. For 0.5: 0.5^1.2 ≈
// 0.43528, × 8.75 + 1.25 ≈ 5.058659.
TEST(SwellMeter, AmplitudeGrowsFromTheBareLineToTheFullHeight) {
    struct Case {
        double level;
        double amplitude;
    };
    // (10 − 1.25) × level^1.2 + 1.25
    for (const auto& [level, expected] : std::vector<Case>{{0, 1.25}, {0.5, 5.058659}, {1, 10}, {1.5, 10}, {-1, 1.25}})
        EXPECT_NEAR(swell_meter::amplitude(20, level), expected, 1e-6) << level;
}

// Amplitude 10 is half of 20, so the top crest at x 24 reaches y 0, the bottom trough reaches y
// 20, and no point goes beyond them.
TEST(SwellMeter, FullLevelSwellsToTheFullHeight) {
    const auto path = swell_meter::swell(meter, swell_meter::amplitude(meter.height, 1));
    // The crest of the upper curve touches the top edge at the middle, the trough the bottom.
    EXPECT_EQ(std::get<CubicTo>(path[2]).to, (Point{24, 0}));
    EXPECT_EQ(std::get<CubicTo>(path[7]).to, (Point{24, 20}));
    const auto [top, bottom] = std::ranges::minmax(pointsOf(path), {}, &Point::y);
    EXPECT_EQ(top.y, 0);
    EXPECT_EQ(bottom.y, 20);
}

// Three sizes, the smallest 10 × 4, each at five levels. The y bounds allow 1e-12 for rounding at
// the edges.
TEST(SwellMeter, SwellIsSymmetricAndInsideItsCanvasAtEveryLevel) {
    for (const Size size : {meter, Size{72, 36}, Size{10, 4}}) {
        for (const double level : {0.0, 0.1, 0.37, 0.8, 1.0}) {
            const auto points = pointsOf(swell_meter::swell(size, swell_meter::amplitude(size.height, level)));
            expectMirrored(points, size.height / 2, 1e-9);
            for (const auto& point : points) {
                EXPECT_GE(point.x, 0);
                EXPECT_LE(point.x, size.width);
                EXPECT_GE(point.y, -1e-12);
                EXPECT_LE(point.y, size.height + 1e-12);
            }
        }
    }
}

TEST(SwellMeter, OnlyListeningFollowsTheLevel) {
    const double end = 757382400;
    const LevelHistory loud = steady(0.8f, end);
    const double now = end + 0.1;
    EXPECT_EQ(swell_meter::level(MeterMode::listening, loud, now), loud.settledLevel(now - 0.15, 0.07));
    EXPECT_GT(swell_meter::level(MeterMode::listening, loud, now), 0.9);
    for (const auto mode : {MeterMode::resting, MeterMode::finishing, MeterMode::done, MeterMode::failed})
        EXPECT_EQ(swell_meter::level(mode, loud, now), 0);

    const auto listening = swell_meter::frame(MeterMode::listening, loud, meter, now, false, ink::light);
    // The listening swell climbs to within 1 point of the top edge.
    EXPECT_LT(std::ranges::min(pointsOf(listening.path), {}, &Point::y).y, 1);
    const auto finishing = swell_meter::frame(MeterMode::finishing, loud, meter, now, false, ink::light);
    EXPECT_EQ(finishing.path, swell_meter::swell(meter, 1.25));
}

// The cases fit 0.6 + 0.15 × sin(5 × now): π/10 gives 0.75, 3π/10 gives 0.45 and 2π/5 gives 0.6.
// Reduced motion holds 0.6 at every time.
TEST(SwellMeter, FinishingBreathesUnlessMotionIsReduced) {
    const auto& ink = ink::light;
    struct Case {
        double now;
        double opacity;
    };
    for (const auto& [now, opacity] : std::vector<Case>{{0, 0.6},
                                                        {std::numbers::pi / 10, 0.75},
                                                        {3 * std::numbers::pi / 10, 0.45},
                                                        {2 * std::numbers::pi / 5, 0.6}}) {
        EXPECT_NEAR(swell_meter::colour(MeterMode::finishing, now, false, ink).alpha, opacity, 1e-12) << now;
        EXPECT_EQ(swell_meter::colour(MeterMode::finishing, now, true, ink), ink.text.withAlpha(0.6)) << now;
    }
    // Failed uses red; the other modes use plain text colour.
    EXPECT_EQ(swell_meter::colour(MeterMode::failed, 1, false, ink), ink.red);
    for (const auto mode : {MeterMode::resting, MeterMode::listening, MeterMode::done})
        EXPECT_EQ(swell_meter::colour(mode, 1, false, ink), ink.text);
}

// The 18-point square at (100, 50) has its mid line at 59. The line is 0.05 × 18 = 0.9 either side
// and the swell 0.27 × 18 = 4.86. x positions are 100 + 18 × fraction, e.g. 101.44 at 0.08, and
// the round ends reach 117.46 and 100.54.
TEST(SwellMeter, MarkFollowsItsRectangle) {
    // The menu bar's 18-point mark while writing: line 0.9, swell 4.86 points either side.
    const auto path = swell_meter::mark({100, 50, 18, 18}, 0.05, 0.27);
    const double m = 59;
    expectPointsNear(pointsOf(path),
                     {{101.44, m - 0.9},  {103.96, m - 0.9},  {106.12, m - 0.9}, {106.84, m - 4.86}, {109, m - 4.86},
                      {111.16, m - 4.86}, {111.88, m - 0.9},  {114.04, m - 0.9}, {116.56, m - 0.9},  {116.56, m - 0.9},
                      {117.46, m},        {116.56, m + 0.9},  {114.04, m + 0.9}, {111.88, m + 0.9},  {111.16, m + 4.86},
                      {109, m + 4.86},    {106.84, m + 4.86}, {106.12, m + 0.9}, {103.96, m + 0.9},  {101.44, m + 0.9},
                      {101.44, m + 0.9},  {100.54, m},        {101.44, m - 0.9}},
                     1e-9);

    // A swell thinner than the line is drawn as the line.
    EXPECT_EQ(swell_meter::mark({0, 0, 18, 18}, 0.13, 0.05), swell_meter::mark({0, 0, 18, 18}, 0.13, 0.13));
}

}  // namespace
