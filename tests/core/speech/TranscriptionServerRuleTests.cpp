/*
 * Tests the transcription server rules and the WAV wrapper: the answer limit for a recording, the
 * choice of final text and notice, the cleaning of the server's text, the prompt, and the header
 * wavFileOf writes.
 */
#include "core/speech/SpeechTexts.h"
#include "core/speech/TranscriptionServerRule.h"
#include "core/speech/WavFile.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace ovrin;
using namespace ovrin::transcription_server;

namespace {

// The limit is 2 seconds plus half a second per recorded second, capped at 12: 10 s gives 7, 20 s
// reaches the cap, and a negative length gives the base 2.
TEST(TranscriptionServerRule, TheLimitGrowsWithTheRecordingUpToItsCap) {
    const AnswerLimit limit;
    const struct {
        double seconds;
        double expected;
    } rows[] = {{0, 2}, {1, 2.5}, {10, 7}, {20, 12}, {21, 12}, {1800, 12}, {-3, 2}};
    for (const auto& row : rows)
        EXPECT_EQ(limit.forRecording(row.seconds), async::seconds(row.expected)) << row.seconds << " s";
}

// The server wins only with words left after cleaning; a timeout or failure keeps the recognizer's
// text with a notice, even when that text is empty; a blank-audio answer gives heardNothing only
// if the recognizer had text.
TEST(TranscriptionServerRule, TheServersTextWinsOnlyWhenItAnsweredWithWords) {
    const std::string tooSlow(SpeechTexts::transcriptionServerTooSlow);
    const std::string failed(SpeechTexts::transcriptionServerFailed);
    const std::string heardNothing(SpeechTexts::transcriptionServerHeardNothing);
    const struct {
        std::string recognizer;
        ServerAnswer answer;
        FinalText expected;
    } rows[] = {
        {"Send it to Mark.", {Outcome::answered, " Send it to Marc."}, {"Send it to Marc.", std::nullopt}},
        {"", {Outcome::answered, "Hello."}, {"Hello.", std::nullopt}},
        {"Send it.", {Outcome::timedOut, ""}, {"Send it.", tooSlow}},
        {"Send it.", {Outcome::failed, ""}, {"Send it.", failed}},
        {"", {Outcome::failed, ""}, {"", failed}},
        {"Send it.", {Outcome::answered, " [BLANK_AUDIO]\n"}, {"Send it.", heardNothing}},
        {"", {Outcome::answered, " [BLANK_AUDIO]"}, {"", std::nullopt}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(finalText(row.recognizer, row.answer), row.expected) << "server said \"" << row.answer.text << "\"";
}

// Bracketed capital markers are removed, while bracketed digits or lowercase, and an unclosed
// bracket, stay; the newline and space between sentences become one space.
TEST(TranscriptionServerRule, WrittenTextDropsEventMarkersAndExtraSpaceButKeepsBracketedWords) {
    const struct {
        std::string server;
        std::string expected;
    } rows[] = {
        {" Hello there.\n How are you?", "Hello there. How are you?"},
        {"[MUSIC] Welcome back. [BLANK_AUDIO]", "Welcome back."},
        {"See item [3] and [a.b]", "See item [3] and [a.b]"},
        {"Unclosed [BLANK_AUDIO", "Unclosed [BLANK_AUDIO"},
        {"\t  \n", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(writtenText(row.server), row.expected) << row.server;
}

// Terms are trimmed, inner spaces collapsed, and empty or repeated terms dropped; with a limit of
// 12, "alpha, beta" is 11 characters and adding ", gamma" would make 18, so gamma is left out
// whole.
TEST(TranscriptionServerRule, ThePromptListsEachTermOnceAndOnlyWholeTermsThatFit) {
    EXPECT_EQ(prompt({"Ovrin", " Kubernetes ", "", "Ovrin", "Ada  Lovelace"}), "Ovrin, Kubernetes, Ada Lovelace");
    EXPECT_EQ(prompt({}), "");
    EXPECT_EQ(prompt({"alpha", "beta", "gamma"}, 12), "alpha, beta");
}

// Builds the value from the last byte down, so the byte at position at ends up least significant.
std::uint32_t readLittleEndian(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Seven bytes hold three whole samples, and only those six bytes follow the 44-byte header; the
// RIFF size is 36 + 6, and bytes per second is 16000 × 2.
TEST(WavFile, WrapsSixteenBitMonoSamplesInTheCanonicalHeader) {
    const std::string pcm = {1, 0, 2, 0, 3, 0, 4};  // three samples and half of a fourth
    const auto file = wavFileOf(pcm);
    ASSERT_EQ(file.size(), 44u + 6u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(readLittleEndian(file, 4, 4), 36u + 6u);
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(readLittleEndian(file, 16, 4), 16u);
    EXPECT_EQ(readLittleEndian(file, 20, 2), 1u);      // PCM
    EXPECT_EQ(readLittleEndian(file, 22, 2), 1u);      // mono
    EXPECT_EQ(readLittleEndian(file, 24, 4), 16000u);  // samples per second
    EXPECT_EQ(readLittleEndian(file, 28, 4), 32000u);  // bytes per second
    EXPECT_EQ(readLittleEndian(file, 32, 2), 2u);
    EXPECT_EQ(readLittleEndian(file, 34, 2), 16u);
    EXPECT_EQ(file.substr(36, 4), "data");
    EXPECT_EQ(readLittleEndian(file, 40, 4), 6u);
    EXPECT_EQ(file.substr(44), pcm.substr(0, 6));
}

}  // namespace
