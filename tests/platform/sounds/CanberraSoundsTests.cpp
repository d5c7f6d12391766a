/*
 * Tests CanberraSounds, which plays a start cue and a stop cue from a folder, against a real sound
 * server that test::PulseServer starts for each test, with a null sink as the default output.
 * Tests learn what is sounding by parsing pactl's list of sink inputs, and they poll with
 * eventually because playback does not finish inside the play call. Parameterized fixtures derived
 * from CanberraSoundsTest cover one cue cutting another and cue files that cannot be loaded. Other
 * tests cover a missing cue, a server restart and no server at all, and each test checks what
 * reached the RecordingLog.
 */
#include "platform/sounds/CanberraSounds.h"

#include "WavFiles.h"
#include "core/log/RecordingLog.h"
#include "support/PulseServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ovrin;
using namespace ovrin::platform;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// What the sound server is playing: one sink input per cue that is sounding.
struct Playing {
    // Stays -1 until parsed; the index is the sink input's number and lets a test tell a new input
    // from an earlier one.
    int index = -1;
    std::string eventId;
    std::string volume;
};

// A line that begins "Sink Input #" opens a new entry, and lines before the first such line are
// skipped. The event.id value is the text between its opening quote and the last quote on the
// line, and only the first "Volume: " line of each input is kept.
std::vector<Playing> playing(const test::PulseServer& server) {
    std::vector<Playing> inputs;
    std::istringstream lines(server.pactlOutput("list sink-inputs"));
    for (std::string line; std::getline(lines, line);) {
        // rfind with start position 0 can only match at the beginning, so this is a prefix test;
        // "Sink Input #42" gives index 42 from the text after the 12-character prefix.
        if (line.rfind("Sink Input #", 0) == 0) inputs.push_back({std::stoi(line.substr(12)), "", ""});
        if (inputs.empty()) continue;
        if (const auto at = line.find("event.id = \""); at != std::string::npos)
            inputs.back().eventId = line.substr(at + 12, line.rfind('"') - at - 12);
        if (const auto at = line.find("Volume: "); at != std::string::npos && inputs.back().volume.empty())
            inputs.back().volume = line.substr(at + 8);
    }
    return inputs;
}

// Event ids in the order pactl lists them, for ElementsAre comparisons and for readable failure
// messages.
std::vector<std::string> playingCues(const test::PulseServer& server) {
    std::vector<std::string> cues;
    for (const auto& input : playing(server)) cues.push_back(input.eventId);
    return cues;
}

// Checks the condition before each 5 ms sleep, so it is always tried at least once, and returns
// false only after the deadline has passed with the condition still false.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Cues long enough to be seen on the server while they sound (the program's own last 150 ms),
// and to outlast every wait below, so that a cue that was not cut is still there to be seen.
constexpr double longCueSeconds = 8.0;

class CanberraSoundsTest : public ::testing::Test {
public:
    void SetUp() override {
        // A server that cannot start fails the test with its message instead of letting the
        // exception escape SetUp.
        try {
            server = std::make_unique<test::PulseServer>();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        // Somewhere to play to: a sink that plays in real time into nothing.
        ASSERT_EQ(server->pactl("load-module module-null-sink sink_name=speaker"), 0);
        ASSERT_EQ(server->pactl("set-default-sink speaker"), 0);
    }

    void writeLongCues() {
        test::writeBytes(folder.file("dictation-start"), test::toneWav(longCueSeconds));
        test::writeBytes(folder.file("dictation-stop"), test::toneWav(longCueSeconds));
    }

    // Each call builds a new CanberraSounds over the cue folder, logging through the two names
    // that the LogEntry expectations below repeat.
    std::unique_ptr<CanberraSounds> makeSounds() {
        return std::make_unique<CanberraSounds>(folder.path(), Logger(*log, "dev.ovrin.dictation", "sounds"));
    }

    std::unique_ptr<test::PulseServer> server;
    test::CueFolder folder;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
};

// The test waits for exactly one sink input and records the wait as a test property. It then
// checks that input's event id and volume, and checks that the server's sample list holds both
// cues although only the start was played.
TEST_F(CanberraSoundsTest, TheCuesAreCachedOnTheServerAndPlayAtHalfAmplitude) {
    writeLongCues();
    auto sounds = makeSounds();

    const auto asked = std::chrono::steady_clock::now();
    sounds->playStart();
    ASSERT_TRUE(eventually([&] { return playing(*server).size() == 1; }));
    const auto heard = std::chrono::steady_clock::now();
    RecordProperty("milliseconds_until_the_server_plays",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(heard - asked).count()));

    const auto input = playing(*server).front();
    EXPECT_EQ(input.eventId, "dictation-start");
    // Half amplitude is -6.02 dB on every channel.
    EXPECT_THAT(input.volume, HasSubstr("-6.02 dB"));
    EXPECT_THAT(input.volume, ::testing::Not(HasSubstr("0.00 dB")));
    // Both cues were uploaded, not only the one played.
    const auto samples = server->pactlOutput("list samples short");
    EXPECT_THAT(samples, HasSubstr("dictation-start"));
    EXPECT_THAT(samples, HasSubstr("dictation-stop"));
    // A successful load and play writes nothing to the log.
    EXPECT_TRUE(log->entries().empty()) << ::testing::PrintToString(log->entries());
}

// Uses the cue files that ship with the program, from OVRIN_SOUNDS_DIR, instead of generated
// tones, and passes once both names appear in the server's sample list.
TEST_F(CanberraSoundsTest, TheProgramsOwnCuesLoadIntoTheServer) {
    for (const char* name : {"dictation-start", "dictation-stop"})
        std::filesystem::copy_file(std::filesystem::path(OVRIN_SOUNDS_DIR) / (std::string(name) + ".wav"),
                                   folder.file(name));
    auto sounds = makeSounds();
    sounds->playStop();
    ASSERT_TRUE(eventually([&] {
        const auto samples = server->pactlOutput("list samples short");
        return samples.find("dictation-start") != std::string::npos &&
            samples.find("dictation-stop") != std::string::npos;
    }));
    EXPECT_TRUE(log->entries().empty()) << ::testing::PrintToString(log->entries());
}

// The second cue asked for while the first still sounds: only the second is heard, from its
// beginning (a new sink input), never two at once.
struct Succession {
    // firstIsStart and secondIsStart choose playStart or playStop for each of the two calls; heard
    // is the only event id expected to be sounding at the end.
    const char* what;
    bool firstIsStart;
    bool secondIsStart;
    const char* heard;
};

class CanberraSoundsSuccessionTest : public CanberraSoundsTest, public ::testing::WithParamInterface<Succession> {};

// The index of the first input is kept. Success needs exactly one input with a different index, so
// both a first cue that keeps sounding and two cues sounding together fail, and in StartAfterStart
// the index tells the fresh input apart from the old one.
TEST_P(CanberraSoundsSuccessionTest, TheNewerCueCutsTheOneStillSounding) {
    writeLongCues();
    auto sounds = makeSounds();
    const auto play = [&](bool isStart) { isStart ? sounds->playStart() : sounds->playStop(); };

    play(GetParam().firstIsStart);
    ASSERT_TRUE(eventually([&] { return playing(*server).size() == 1; }));
    const int first = playing(*server).front().index;

    const auto asked = std::chrono::steady_clock::now();
    play(GetParam().secondIsStart);
    ASSERT_TRUE(eventually([&] {
        const auto now = playing(*server);
        return now.size() == 1 && now.front().index != first;
    })) << ::testing::PrintToString(playingCues(*server));
    RecordProperty(
        "milliseconds_until_the_newer_cue_plays",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()));
    EXPECT_THAT(playingCues(*server), ElementsAre(GetParam().heard));
}

// The what field names each test, as in
// Cues/CanberraSoundsSuccessionTest.TheNewerCueCutsTheOneStillSounding/StopAfterStart.
INSTANTIATE_TEST_SUITE_P(Cues, CanberraSoundsSuccessionTest,
                         ::testing::Values(Succession{"StopAfterStart", true, false, "dictation-stop"},
                                           Succession{"StartAfterStart", true, true, "dictation-start"},
                                           Succession{"StartAfterStop", false, true, "dictation-start"}),
                         [](const auto& info) { return std::string(info.param.what); });

// Only the start cue exists. The first playStop must still end the sounding start, and the second
// playStop adds nothing to the log. Resetting sounds before the log check means anything logged
// during destruction also counts against the single expected error.
TEST_F(CanberraSoundsTest, AMissingStopCueIsLoggedOnceAndTheStartStillPlays) {
    test::writeBytes(folder.file("dictation-start"), test::toneWav(longCueSeconds));
    auto sounds = makeSounds();

    sounds->playStart();
    ASSERT_TRUE(eventually([&] { return playingCues(*server) == std::vector<std::string>{"dictation-start"}; }));
    // Stopping is silent, and still cuts the start.
    sounds->playStop();
    ASSERT_TRUE(eventually([&] { return playing(*server).empty(); }));
    sounds->playStop();
    sounds.reset();

    EXPECT_THAT(log->entries(),
                ElementsAre(LogEntry{"dev.ovrin.dictation", "sounds", LogLevel::error,
                                     "Missing dictation sound: dictation-stop"}));
}

// Files that are there but cannot be played: the cue is refused once, at construction, and the
// other cue is unaffected.
struct BadFile {
    const char* what;
    std::string bytes;
};

class CanberraSoundsBadFileTest : public CanberraSoundsTest, public ::testing::WithParamInterface<BadFile> {};

// The refusal must already be in the log when construction returns, and the log must be unchanged
// after two playStart calls and destruction. The refused start still cuts the sounding stop cue,
// and it never appears in the server's sample list.
TEST_P(CanberraSoundsBadFileTest, IsRefusedOnceAndTheOtherCueStillPlays) {
    test::writeBytes(folder.file("dictation-start"), GetParam().bytes);
    test::writeBytes(folder.file("dictation-stop"), test::toneWav(longCueSeconds));
    auto sounds = makeSounds();
    const auto refusal =
        LogEntry{"dev.ovrin.dictation", "sounds", LogLevel::error, "Could not load dictation sound: dictation-start"};
    EXPECT_THAT(log->entries(), ElementsAre(refusal));

    sounds->playStop();
    ASSERT_TRUE(eventually([&] { return playingCues(*server) == std::vector<std::string>{"dictation-stop"}; }));
    sounds->playStart();
    ASSERT_TRUE(eventually([&] { return playing(*server).empty(); }));
    sounds->playStart();
    sounds.reset();

    EXPECT_THAT(server->pactlOutput("list samples short"), ::testing::Not(HasSubstr("dictation-start")));
    EXPECT_THAT(log->entries(), ElementsAre(refusal));
}

// Garbage bytes, an empty file, a tone cut to its first 30 bytes, and a tone with float samples;
// the what field names each test.
INSTANTIATE_TEST_SUITE_P(Files, CanberraSoundsBadFileTest,
                         ::testing::Values(BadFile{"Garbage", "RIFF\x10\0\0\0WAVEthis is not a sound"},
                                           BadFile{"Empty", ""}, BadFile{"Truncated", test::toneWav(0.5).substr(0, 30)},
                                           BadFile{"FloatSamples", test::floatToneWav(0.5)}),
                         [](const auto& info) { return std::string(info.param.what); });

// The server crashes while the start cue sounds, and the playStop made while it is down must not
// log an error. After a restart and a new null sink, a later playStart must reach the new server;
// entries below error level are allowed.
TEST_F(CanberraSoundsTest, PlaysAgainOnceTheServerComesBack) {
    writeLongCues();
    auto sounds = makeSounds();
    sounds->playStart();
    ASSERT_TRUE(eventually([&] { return playing(*server).size() == 1; }));

    server->crash();
    sounds->playStop();
    // A crashed server leaves its microphone's FIFO behind, which the new one would refuse.
    std::filesystem::remove(server->fifo());
    server->restart();
    ASSERT_EQ(server->pactl("load-module module-null-sink sink_name=speaker"), 0);
    ASSERT_EQ(server->pactl("set-default-sink speaker"), 0);

    sounds->playStart();
    ASSERT_TRUE(eventually([&] { return playingCues(*server) == std::vector<std::string>{"dictation-start"}; }));
    for (const auto& entry : log->entries()) EXPECT_NE(entry.level, LogLevel::error) << entry;
}

TEST(CanberraSoundsWithoutServerTest, NothingPlaysNothingFailsAndNothingWaits) {
    test::CueFolder folder;
    test::writeBytes(folder.file("dictation-start"), test::toneWav(0.2));
    test::writeBytes(folder.file("dictation-stop"), test::toneWav(0.2));
    ::setenv("PULSE_SERVER", ("unix:" + (folder.path() / "no-server-here").string()).c_str(), 1);
    RecordingLog log;

    // Generous: only a wait on a server that will never answer would take this long.
    const auto begin = std::chrono::steady_clock::now();
    {
        // The inner scope puts the destructor inside the timed span, so a destructor that waited
        // for a server would also exceed the 3-second limit.
        CanberraSounds sounds(folder.path(), Logger(log, "dev.ovrin.dictation", "sounds"));
        sounds.playStart();
        std::this_thread::sleep_for(50ms);
        sounds.playStop();
        std::this_thread::sleep_for(50ms);
        sounds.playStart();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);

    // One word that there was no server, however many cues were asked for, and no error.
    const auto entries = log.entries();
    // Exactly one entry across construction, three play calls and destruction.
    ASSERT_EQ(entries.size(), 1u) << ::testing::PrintToString(entries);
    EXPECT_EQ(entries[0].level, LogLevel::notice);
    EXPECT_THAT(entries[0].message, HasSubstr("No sound server for the dictation sounds"));
}

}  // namespace
