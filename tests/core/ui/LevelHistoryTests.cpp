/*
 * Checks LevelHistory, which turns batches of raw audio levels into timed, normalised samples for
 * a level meter. push spreads each batch over its buffer's duration, either continuing the
 * previous timeline or restarting at the batch's arrival, updates the rate, decays and raises the
 * peak and smooths each normalised level; samples more than twenty seconds older than the newest
 * are dropped. settledLevel reads an age-weighted average of the samples, and reset clears
 * everything but the rate. The parameterised suites trace these rules with hand-computed numbers.
 */
#include "core/ui/LevelHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ovrin;

namespace {

using Levels = std::vector<float>;

std::vector<double> timesOf(const LevelHistory& history) {
    std::vector<double> times;
    for (const auto& sample : history.samples()) times.push_back(sample.time);
    return times;
}

std::vector<double> levelsOf(const LevelHistory& history) {
    std::vector<double> levels;
    for (const auto& sample : history.samples()) levels.push_back(sample.level);
    return levels;
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
}

TEST(LevelHistory, StartsEmptyAtTheUsualBufferRate) {
    const LevelHistory history;
    EXPECT_TRUE(history.samples().empty());
    // Before any batch the rate is 47 levels a second.
    EXPECT_EQ(history.rate(), 47.0);
    EXPECT_EQ(history.smoothed(), 0);
    EXPECT_EQ(history.peak(), 0);
}

TEST(LevelHistory, EmptyBatchChangesNothingNotEvenTheRate) {
    LevelHistory history;
    history.push(Levels{0.5f, 0.25f}, 0.5, 100);
    const auto samples = history.samples();
    const double rate = history.rate(), smoothed = history.smoothed(), peak = history.peak();

    history.push(Levels{}, 0.01, 100.1);

    EXPECT_EQ(history.samples(), samples);
    EXPECT_EQ(history.rate(), rate);
    EXPECT_EQ(history.smoothed(), smoothed);
    EXPECT_EQ(history.peak(), peak);
}

TEST(LevelHistory, FirstBatchIsSpreadOverTheBufferAfterItsArrival) {
    LevelHistory history;
    const double at = 757382400.0;
    history.push(Levels{0.1f, 0.2f, 0.3f, 0.4f}, 0.0853, at);
    // Level i of n lands at at + duration·(i+1)/n, here steps of 0.0853/4 = 0.021325 s, and the
    // rate is n / duration = 4 / 0.0853 ≈ 46.9.
    expectNear(timesOf(history), {at + 0.021325, at + 0.04265, at + 0.063975, at + 0.0853}, 1e-6);
    EXPECT_NEAR(history.rate(), 46.9, 0.01);
}

// A second batch after a first one of 4 levels over 0.5 s at t = 100 (samples at 100.125 ... 100.5).
struct FollowRow {
    std::string name;
    Levels levels;
    double duration;
    double at;
    std::vector<double> times;
    double rate;
    friend void PrintTo(const FollowRow& row, std::ostream* out) { *out << row.name; }
};

class FollowingBatch : public ::testing::TestWithParam<FollowRow> {};

TEST_P(FollowingBatch, ContinuesTheTimelineOrRestartsIt) {
    const auto& row = GetParam();
    LevelHistory history;
    // Four zero levels over 0.5 s from 100 leave samples at 100.125 through 100.5; the test then
    // drops these and checks only the second batch's times.
    history.push(Levels{0, 0, 0, 0}, 0.5, 100);

    history.push(row.levels, row.duration, row.at);

    auto times = timesOf(history);
    times.erase(times.begin(), times.begin() + 4);
    expectNear(times, row.times, 1e-9);
    EXPECT_NEAR(history.rate(), row.rate, 1e-9);
}

// A batch that arrives close enough continues from the last sample at 100.5 whatever its own
// arrival time, even one stamped before that sample; here the boundary lies between 100.79 and
// 100.81. Otherwise it restarts at its arrival. The rate is levels over duration, with the
// duration raised to at least 1 ms per level: 2 levels over 0.001 s give 1000 rather than 2000,
// while the times still use the real duration.
INSTANTIATE_TEST_SUITE_P(
    LevelHistory, FollowingBatch,
    ::testing::Values(
        // Its own arrival time lies ahead of the last sample, yet it carries on without a gap.
        FollowRow{"ShortlyAfterContinuesFromLastSample", {0, 0}, 0.25, 100.6, {100.625, 100.75}, 8},
        FollowRow{"BeforeLastSampleStillContinues", {0, 0}, 0.25, 100.3, {100.625, 100.75}, 8},
        FollowRow{"JustInsideTheWindowContinues", {0}, 0.125, 100.79, {100.625}, 8},
        FollowRow{"JustOutsideTheWindowRestarts", {0}, 0.125, 100.81, {100.935}, 8},
        FollowRow{"AfterAPauseRestartsAtItsArrival", {0, 0}, 0.25, 101.5, {101.625, 101.75}, 8},
        // No buffer is shorter than a millisecond per level in the rate.
        FollowRow{"ZeroDurationStampsAllAtTheStart", {0, 0, 0}, 0, 102, {102, 102, 102}, 1000},
        FollowRow{"TinyDurationRateIsCapped", {0, 0}, 0.001, 102, {102.0005, 102.001}, 1000},
        FollowRow{
            "RateFollowsTheLatestBatch", {0, 0, 0, 0, 0}, 0.1, 102, {102.02, 102.04, 102.06, 102.08, 102.1}, 50}));

struct SmoothingRow {
    std::string name;
    std::vector<Levels> batches;  // each over 0.5 s, following one another
    std::vector<double> sampleLevels;
    double peak;
    friend void PrintTo(const SmoothingRow& row, std::ostream* out) { *out << row.name; }
};

class Smoothing : public ::testing::TestWithParam<SmoothingRow> {};

TEST_P(Smoothing, NormalisesAgainstTheDecayingPeak) {
    const auto& row = GetParam();
    LevelHistory history;
    double at = 100;
    for (const auto& batch : row.batches) {
        history.push(batch, 0.5, at);
        at += 0.5;
    }
    expectNear(levelsOf(history), row.sampleLevels, 1e-6);
    // smoothed() reports the last sample's level.
    EXPECT_EQ(history.smoothed(), history.samples().back().level);
    EXPECT_NEAR(history.peak(), row.peak, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    LevelHistory, Smoothing,
    ::testing::Values(
        // 0.2 counts against the floor 0.4: normalised 0.5, smoothed 0.6 of the way from 0.
        SmoothingRow{"QuietFirstLevelUsesThePeakFloor", {{0.2f}}, {0.3}, 0.2},
        SmoothingRow{"FullLevel", {{1}}, {0.6}, 1},
        SmoothingRow{"QuietRunStaysOnTheFloor", {{0.1f, 0.1f}}, {0.15, 0.21}, 0.1},
        SmoothingRow{"PeakDecaysPerLevel", {{1, 0.5f}}, {0.6, 0.6 + (0.5 / 0.995 - 0.6) * 0.6}, 0.995},
        SmoothingRow{"SmoothingAndDecayCarryAcrossBatches", {{1}, {0}, {0}}, {0.6, 0.24, 0.096}, 0.995 * 0.995},
        SmoothingRow{"LouderLevelRaisesThePeak", {{0.5f}, {0.8f}}, {0.6, 0.6 + (1 - 0.6) * 0.6}, 0.8}));

TEST(LevelHistory, SampleLevelsStayWithinZeroToOne) {
    LevelHistory history;
    // A fixed-seed linear congruential generator gives repeatable levels from 0 to 1 in steps of
    // 0.001 across 500 batches.
    unsigned state = 12345;
    double at = 100;
    for (int batch = 0; batch < 500; ++batch) {
        Levels levels;
        for (int i = 0; i < 4; ++i) {
            state = state * 1103515245u + 12345u;
            levels.push_back(static_cast<float>((state >> 16) % 1001) / 1000.0f);
        }
        history.push(levels, 0.0853, at);
        at += 0.0853;
    }
    for (const auto& sample : history.samples()) {
        ASSERT_GE(sample.level, 0.0);
        ASSERT_LE(sample.level, 1.0);
    }
}

TEST(LevelHistory, KeepsSamplesExactlyTwentySecondsOldAndDropsOlderOnes) {
    LevelHistory history;
    history.push(Levels{0.5f}, 1, 1000);      // at 1001
    // The cutoff is inclusive: a sample exactly 20 s older than the newest stays, and the next
    // push, which ends at 1021.25, drops it.
    history.push(Levels{0.5f}, 0.5, 1020.5);  // at 1021: the first is exactly 20 s older
    EXPECT_EQ(timesOf(history), (std::vector<double>{1001, 1021}));

    history.push(Levels{0.5f}, 0.25, 1021.1);  // continues to 1021.25
    EXPECT_EQ(timesOf(history), (std::vector<double>{1021, 1021.25}));
}

TEST(LevelHistory, LongRecordingHoldsTheLastTwentySeconds) {
    LevelHistory history;
    double at = 1000;
    for (int batch = 0; batch < 400; ++batch) {  // about 34 s of buffers
        history.push(Levels{0.1f, 0.2f, 0.3f, 0.4f}, 0.0853, at);
        at += 0.0853;
        const double newest = history.samples().back().time;
        ASSERT_GE(history.samples().front().time, newest - 20) << "batch " << batch;
    }
    const double newest = history.samples().back().time;
    // After every batch the oldest sample is within 20 s of the newest, and at the end it lies
    // less than one sample spacing (0.0853/4 s) inside that window, so no more is dropped than
    // needed.
    EXPECT_LT(history.samples().front().time, newest - 20 + 0.0853 / 4 + 1e-9);
}

TEST(LevelHistory, ResetEmptiesAndFlattensButKeepsTheRate) {
    LevelHistory history;
    history.push(Levels{1, 1, 1, 1, 1}, 0.1, 100);
    history.reset();

    EXPECT_TRUE(history.samples().empty());
    EXPECT_EQ(history.smoothed(), 0);
    EXPECT_EQ(history.peak(), 0);
    // The rate 50 comes from five levels over 0.1 s and survives the reset.
    EXPECT_EQ(history.rate(), 50);
    EXPECT_EQ(history.settledLevel(101, 0.07), 0);

    // The next recording starts its own timeline and its own smoothing.
    history.push(Levels{0.2f}, 0.5, 100.1);
    // 0.3 is what a fresh history gives for 0.2 (0.2 against the 0.4 floor, then 0.6 of the way
    // from 0), so neither the earlier smoothed value nor the old peak of 1 carried over.
    expectNear(timesOf(history), {100.6}, 1e-9);
    expectNear(levelsOf(history), {0.3}, 1e-6);
}

// Two samples over 1 s from t = 100: 0.6 at 100.5 and 0.84 at 101; rate 2.
struct SettledRow {
    std::string name;
    double at;
    double over;
    double expected;
    friend void PrintTo(const SettledRow& row, std::ostream* out) { *out << row.name; }
};

class Settled : public ::testing::TestWithParam<SettledRow> {};

TEST_P(Settled, WeighsSamplesByTheirAge) {
    const auto& row = GetParam();
    LevelHistory history;
    history.push(Levels{0.4f, 0.4f}, 1, 100);
    ASSERT_EQ(timesOf(history), (std::vector<double>{100.5, 101}));
    expectNear(levelsOf(history), {0.6, 0.84}, 1e-12);

    EXPECT_NEAR(history.settledLevel(row.at, row.over), row.expected, 1e-12);
}

// Each sample with age a, where 0 < a ≤ 8τ and τ is over, adds level·(a/τ)·e^(−a/τ); the sum is
// divided by τ·rate and clamped to 1, so samples at or after the given time add nothing. In
// ClampedToOne τ = 0.1 and the sample at 101 alone gives 0.84·e^(−1)/0.2 ≈ 1.54, cut to 1.
INSTANTIATE_TEST_SUITE_P(
    LevelHistory, Settled,
    ::testing::Values(SettledRow{"AllInTheFuture", 100, 1, 0}, SettledRow{"AgeZeroWeighsNothing", 100.5, 1, 0},
                      SettledRow{"FutureSampleSkipped", 100.75, 1, 0.6 * 0.25 * std::exp(-0.25) / 2},
                      SettledRow{"BothSamples", 101.5, 1, (0.6 * std::exp(-1.0) + 0.84 * 0.5 * std::exp(-0.5)) / 2},
                      // 8τ = 4: the sample aged exactly 4 s still counts, the one aged 4.5 s does not.
                      SettledRow{"OlderThanEightTimeConstantsIgnored", 105, 0.5, 0.84 * 8 * std::exp(-8.0) / (0.5 * 2)},
                      SettledRow{"ClampedToOne", 101.1, 0.1, 1}));

TEST(LevelHistory, SettledLevelOfEmptyHistoryIsZero) { EXPECT_EQ(LevelHistory().settledLevel(100, 0.07), 0); }

struct SteadyRow {
    std::string name;
    float raw;
    double expected;
    friend void PrintTo(const SteadyRow& row, std::ostream* out) { *out << row.name; }
};

class SteadyLevel : public ::testing::TestWithParam<SteadyRow> {};

TEST_P(SteadyLevel, ReadsAboutTheLevelItself) {
    const auto& row = GetParam();
    LevelHistory history;
    double at = 1000;
    for (int batch = 0; batch < 12; ++batch) {  // about a second of buffers
        history.push(Levels(4, row.raw), 0.0853, at);
        at += 0.0853;
    }
    // After about a second of a constant level the smoothed value settles at raw divided by the
    // larger of raw and 0.4: 0.1 gives 0.25, 0.2 gives 0.5 and 0.6 gives 1.
    ASSERT_NEAR(history.samples().back().level, row.expected, 1e-6);

    for (const double lag : {0.0, 0.15, 0.3}) {
        // The weight (a/τ²)·e^(−a/τ) integrates to one over age, and dividing by rate turns
        // samples into time, so a steady run reads close to its level for each lag, within 0.03.
        const double level = history.settledLevel(at - lag, 0.07);
        EXPECT_NEAR(level, row.expected, 0.03) << "lag " << lag;
        EXPECT_LE(level, 1.0) << "lag " << lag;
    }
}

INSTANTIATE_TEST_SUITE_P(LevelHistory, SteadyLevel,
                         ::testing::Values(SteadyRow{"Quiet", 0.1f, 0.25}, SteadyRow{"Half", 0.2f, 0.5},
                                           // A level at or above the floor is its own peak and reads as full.
                                           SteadyRow{"Full", 0.6f, 1}));

}  // namespace
