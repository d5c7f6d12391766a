/*
 * Checks that custom vocabulary terms reach the PocketSphinx decoder. A synthesised sentence with
 * invented words is dictated before the terms are added, with them, and after one is removed.
 * Output passes through DictationFormatting's spelling rule, so matches are found in the preferred
 * spelling. One recognizer is shared across the suite, and the order matters: useVocabulary, then
 * prepareAhead, then polling isReadyForNextSession. A separate test checks that letter-to-sound
 * gives only phones the model knows.
 */
#include "support/SpeechSamples.h"
#include "support/SphinxLiveDecoding.h"

#include "core/speech/TermPronunciation.h"
#include "core/text/DictationFormatting.h"
#include "platform/sphinx/PocketSphinxRecognizer.h"
#include "platform/sphinx/VocabularyWords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace ovrin;
using namespace ovrin::platform;
using ovrin::test::operator+;

namespace {

class VocabularyInTheRecognizer : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        ASSERT_TRUE(PocketSphinxModel::debianEnglish().isInstalled())
            << "the pocketsphinx-en-us package is not installed";
        // Default-constructed, with no progress object, and shared by every test in the suite.
        recognizer = std::make_shared<PocketSphinxRecognizer>();
    }
    static void TearDownTestSuite() { recognizer.reset(); }
    static inline std::shared_ptr<PocketSphinxRecognizer> recognizer;

    // The name depends only on the process id; the destructor removes the folder and everything
    // synthesised into it.
    std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("ovrin-vocabulary-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    ~VocabularyInTheRecognizer() override { std::filesystem::remove_all(folder); }

    // One dictation's final text, as the cleanup's spelling rule leaves it.
    std::string dictate(const std::vector<std::int16_t>& samples, const std::vector<std::string>& terms) {
        // Recognised text goes through preferredSpellings, so the search for "Kelvo Labs" below
        // matches the term's own spelling.
        return DictationFormatting::preferredSpellings(test::dictatedText(*recognizer, samples), terms);
    }
};

TEST_F(VocabularyInTheRecognizer, AnInventedTermIsHeardOnlyWhileItIsInTheVocabulary) {
    const std::vector<std::string> terms{"Zarvex", "Kelvo Labs"};
    const auto samples =
        test::speak("We shipped the new Zarvex release to Kelvo Labs on Monday.", folder) + test::silence(0.3);

    // Before any vocabulary is set, the decoder cannot produce either invented term.
    const auto before = dictate(samples, terms);
    EXPECT_EQ(before.find("Zarvex"), std::string::npos) << before;
    EXPECT_EQ(before.find("Kelvo Labs"), std::string::npos) << before;

    // Readied ahead, as the program does when the vocabulary arrives: the next session starts on
    // a decoder that already has the terms.
    recognizer->useVocabulary(terms);
    // Changing the vocabulary leaves the recognizer not ready until the decoder has been readied
    // again.
    EXPECT_FALSE(recognizer->isReadyForNextSession());
    recognizer->prepareAhead();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 20 ms for up to 30 s, because the decoder is readied on another thread.
    while (!recognizer->isReadyForNextSession() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(recognizer->isReadyForNextSession()) << "the decoder was not readied within 30 s";
    const auto with = dictate(samples, terms);
    EXPECT_NE(with.find("Zarvex"), std::string::npos) << with;
    EXPECT_NE(with.find("Kelvo Labs"), std::string::npos) << with;

    // Gone from the vocabulary, gone from the recognizer.
    recognizer->useVocabulary({"Kelvo Labs"});
    // This time prepareAhead is not called, so the next session must pick up the reduced
    // vocabulary by itself.
    const auto after = dictate(samples, terms);
    EXPECT_EQ(after.find("Zarvex"), std::string::npos) << after;
    EXPECT_NE(after.find("Kelvo Labs"), std::string::npos) << after;
}

TEST(LetterToSound, GivesPhonesTheModelHasForAnInventedWord) {
    // Every phone produced for an invented word must be one the acoustic model has.
    const auto phones = letterToSound("zarvex");
    ASSERT_FALSE(phones.empty());
    for (const auto& phone : phones) EXPECT_TRUE(TermPronunciation::modelPhone(phone)) << phone;
    // An empty word gives no phones.
    EXPECT_TRUE(letterToSound("").empty());
}

}  // namespace
