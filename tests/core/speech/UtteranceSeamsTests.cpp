#include "core/speech/UtteranceSeams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ovrin;

namespace {

// Small limits, so a piece is a few dozen frames: a pause of 3 frames closes from frame 10 on,
// a single quiet frame from 15 on, and 20 frames close anyway.
constexpr UtteranceSeams::Limits small{10, 3, 15, 1, 20, 10, -75};

// One character per frame: 'f' the channel's floor (-60 dB), 'q' quiet (-52, within 10 dB of
// it), 'l' low (-45, not within it), 's' speech (-20), 'z' digital silence, 'n' a frame at -66
// and 'm' one at -64.
double level(char frame) {
    switch (frame) {
    case 'f': return -60;
    case 'q': return -52;
    case 'z': return -100;
    case 'n': return -66;
    case 'm': return -64;
    case 'l': return -45;
    default: return -20;
    }
}

// The frame numbers (1-based, counted over all of `frames`) after which a piece closes.
std::vector<std::size_t> seamsOf(const std::string& frames, UtteranceSeams& seams) {
    std::vector<std::size_t> closed;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (seams.closesAfter(level(frames[i]))) closed.push_back(i + 1);
    return closed;
}

// `count` frames of one kind.
std::string n(std::size_t count, char frame) { return std::string(count, frame); }

struct SeamRow {
    std::string name;
    std::string frames;
    std::vector<std::size_t> seams;
    friend void PrintTo(const SeamRow& row, std::ostream* out) { *out << row.name; }
};

class UtteranceSeamsFrames : public ::testing::TestWithParam<SeamRow> {};

TEST_P(UtteranceSeamsFrames, ClosePiecesWhereTheSpeechIsQuiet) {
    UtteranceSeams seams(small);
    EXPECT_EQ(seamsOf(GetParam().frames, seams), GetParam().seams);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, UtteranceSeamsFrames,
    ::testing::Values(
        SeamRow{"UnbrokenSpeechClosesAtTheCap", n(1, 'f') + n(44, 's'), {20, 40}},
        SeamRow{
            "APauseAfterTheStretchClosesAtItsThirdQuietFrame", n(1, 'f') + n(10, 's') + n(5, 'q') + n(4, 's'), {14}},
        SeamRow{"APauseBeforeTheStretchDoesNot", n(1, 'f') + n(3, 's') + n(4, 'q') + n(12, 's'), {20}},
        // Too short for a pause at frames 11-12; from frame 15 one quiet frame is enough.
        SeamRow{
            "AShortQuietOnlyCountsLater", n(1, 'f') + n(9, 's') + n(2, 'q') + n(4, 's') + n(1, 'q') + n(3, 's'), {17}},
        SeamRow{"FramesLouderThanTheFloorByMoreThanTheMarginAreSpeech", n(1, 'f') + n(9, 's') + n(10, 'l'), {20}},
        // Digital silence sets no floor below -75 dB: -66 is quiet, -64 is not.
        SeamRow{
            "DigitalSilenceCountsAsAFloorOfMinus75", n(1, 'z') + n(9, 's') + n(2, 'm') + n(3, 'n') + n(5, 's'), {15}},
        // The floor is what the stretch heard: the second piece's low frames are not quiet, as
        // they would be next to a floor of their own.
        SeamRow{"TheFloorCarriesIntoTheNextPiece", n(1, 'f') + n(19, 's') + n(10, 's') + n(10, 'l'), {20, 40}}),
    [](const auto& info) { return info.param.name; });

TEST(UtteranceSeams, ANewStretchStartsWithoutTheOldFloorOrFrames) {
    UtteranceSeams seams(small);
    EXPECT_EQ(seamsOf(n(1, 'f') + n(12, 's'), seams), std::vector<std::size_t>{});
    seams.startStretch();
    // Next to the old floor (-60) the low frames would not be quiet; counted on from the old
    // stretch's frames, a pause would close at once.
    EXPECT_EQ(seamsOf(n(1, 's') + n(19, 'l'), seams), (std::vector<std::size_t>{10, 20}));
}

TEST(UtteranceSeams, DefaultsCloseAfterTwentySecondsAtAPauseAndAtThirtyAnyway) {
    UtteranceSeams seams;
    EXPECT_EQ(seamsOf(n(1, 'f') + n(1999, 's') + n(15, 'q'), seams), std::vector<std::size_t>{2015});
    EXPECT_EQ(seamsOf(n(3000, 's'), seams), std::vector<std::size_t>{3000});
}

struct LevelRow {
    std::string name;
    std::vector<std::int16_t> frame;
    double db;
    friend void PrintTo(const LevelRow& row, std::ostream* out) { *out << row.name; }
};

class UtteranceSeamsLevel : public ::testing::TestWithParam<LevelRow> {};

TEST_P(UtteranceSeamsLevel, IsTheMeanSquareInDecibelsBelowFullScale) {
    EXPECT_NEAR(UtteranceSeams::levelDb(GetParam().frame), GetParam().db, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Frames, UtteranceSeamsLevel,
                         ::testing::Values(LevelRow{"Empty", {}, -100},
                                           LevelRow{"DigitalSilence", std::vector<std::int16_t>(160, 0), -100},
                                           LevelRow{"FullScale", std::vector<std::int16_t>(160, -32768), 0},
                                           LevelRow{"Hundredth", std::vector<std::int16_t>(160, 328), -40.0},
                                           LevelRow{"HalfOfItSilent",
                                                    [] {
                                                        std::vector<std::int16_t> frame(160, 0);
                                                        std::fill(frame.begin(), frame.begin() + 80, 3277);
                                                        return frame;
                                                    }(),
                                                    -23.01}),
                         [](const auto& info) { return info.param.name; });

// Frames as samples: 's' speech at -21 dB, anything else quiet at -61 dB.
std::vector<std::int16_t> samplesOf(const std::string& frames) {
    std::vector<std::int16_t> samples;
    for (const char frame : frames)
        samples.insert(samples.end(), UtteranceSeams::frameSamples, frame == 's' ? 3000 : 30);
    return samples;
}

class UtteranceSeamsBuffers : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UtteranceSeamsBuffers, FallOnFrameBoundariesHoweverTheAudioIsCut) {
    const auto samples = samplesOf(n(1, 'q') + n(11, 's') + n(4, 'q') + n(30, 's'));
    UtteranceSeams seams(small);
    std::vector<std::size_t> cuts;
    std::size_t at = 0;
    while (at < samples.size()) {
        const std::size_t size = std::min(GetParam(), samples.size() - at);
        std::span<const std::int16_t> rest(samples.data() + at, size);
        while (auto seam = seams.seamWithin(rest)) {
            ASSERT_GT(*seam, 0u);
            cuts.push_back(at + (size - rest.size()) + *seam);
            rest = rest.subspan(*seam);
        }
        at += size;
    }
    // After frame 15 (a three-frame pause from frame 10 on), then 20 frames later at the cap.
    EXPECT_EQ(cuts, (std::vector<std::size_t>{15 * 160, 35 * 160}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, UtteranceSeamsBuffers, ::testing::Values(1, 37, 160, 1365, 100000));

}  // namespace
