/*
 * Exercises the PocketSphinx recognizer end to end, with the installed English model and real or
 * synthesised recordings. One recognizer and its DecodingProgress are shared by the whole suite,
 * while each test gets its own ManualExecutor and temp folder. resultsFor feeds 16-bit samples
 * straight into an analyzer in fixed-size buffers and collects every partial and final result.
 * transcribe goes through LocalSpeech in 1365-sample chunks and yields only the final text.
 * Decoding runs on a real thread, so both helpers drive the executor until their tasks finish or a
 * 60-second bound passes.
 */
#include "support/DriveExecutor.h"
#include "support/SpeechSamples.h"
#include "support/SphinxBatchDecoding.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "core/speech/CepstralMean.h"
#include "core/speech/LocalSpeech.h"
#include "core/speech/SpeechTexts.h"
#include "core/speech/UtteranceSeams.h"
#include "core/speech/WordErrorRate.h"
#include "platform/sphinx/CepstralMeanFile.h"
#include "platform/sphinx/PocketSphinxRecognizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace ovrin;
using namespace ovrin::async;
using namespace ovrin::platform;
using namespace std::chrono_literals;
using ovrin::test::operator+;

namespace {

// The decoding thread is real, so the executor is driven until the work is done (bounded, in
// case it never is).
template <typename Done>
void driveUntil(ManualExecutor& executor, Done done) {
    // Sixty seconds bounds the wait, so a decoder that never finishes fails the test instead of
    // hanging it.
    test::driveUntil(executor, done, 60s);
}

// Folds a task's result or exception into plain strings, so tests can compare outcomes with
// EXPECT_EQ.
struct Outcome {
    std::string text;
    std::string error;  // empty when there was none; "cancelled" for the cancellation error
};

// CancellationError is caught before std::exception, so cancellation reads as "cancelled" rather
// than as its what() text. Exceptions not derived from std::exception are not caught here.
Task<Outcome> outcomeOf(Task<std::string> operation) {
    try {
        auto text = co_await std::move(operation);
        co_return Outcome{std::move(text), ""};
    } catch (const CancellationError&) {
        co_return Outcome{"", "cancelled"};
    } catch (const std::exception& error) {
        co_return Outcome{"", error.what()};
    }
}

// Drains the results stream until next() yields nothing, so this task completes only once the
// analyzer ends its results.
Task<std::vector<RecognitionResult>> collect(RecognitionResults results) {
    std::vector<RecognitionResult> all;
    while (auto result = co_await results->next()) all.push_back(std::move(*result));
    co_return all;
}

// Runs the analyzer's steps in order: prepare, feed the whole input, then finalize through its
// end. The empty string only lets outcomeOf wrap it.
Task<std::string> analyze(std::shared_ptr<SpeechAnalyzer> analyzer, SpeechInput input) {
    const SpeechAudioFormat format;
    co_await analyzer->prepareToAnalyze(format);
    co_await analyzer->analyzeSequence(input);
    co_await analyzer->finalizeAndFinishThroughEndOfInput();
    co_return "";
}

class PocketSphinxRecognizerTest : public ::testing::Test {
public:
    // The recognizer is built once for the suite, so the model loads once. progress stays
    // reachable so tests can read how many samples have been decoded.
    static void SetUpTestSuite() {
        ASSERT_TRUE(PocketSphinxModel::debianEnglish().isInstalled())
            << "the pocketsphinx-en-us package is not installed";
        ASSERT_TRUE(std::filesystem::exists(test::pocketsphinxTestData))
            << "the pocketsphinx-testdata package is not installed";
        progress = std::make_shared<DecodingProgress>();
        recognizer = std::make_shared<PocketSphinxRecognizer>(PocketSphinxModel::debianEnglish(), progress);
    }
    // Released explicitly, so the shared recognizer is destroyed at the end of the suite rather
    // than at static destruction.
    static void TearDownTestSuite() {
        recognizer.reset();
        progress.reset();
    }

    static inline std::shared_ptr<DecodingProgress> progress;
    static inline std::shared_ptr<PocketSphinxRecognizer> recognizer;

    ManualExecutor executor;
    // The name depends only on the process id, so every test in the run uses the same path: each
    // one creates it and its destructor removes it.
    std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("ovrin-sphinx-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    ~PocketSphinxRecognizerTest() override { std::filesystem::remove_all(folder); }

    // The analyzer's own results for a recording fed in 0.1-second buffers, or others.
    std::vector<RecognitionResult> resultsFor(const std::vector<std::int16_t>& samples) {
        return resultsFor(*recognizer, samples);
    }

    std::vector<RecognitionResult> resultsFor(PocketSphinxRecognizer& recognizer,
                                              const std::vector<std::int16_t>& samples,
                                              std::size_t bufferSamples = 1600) {
        auto analyzer = recognizer.makeAnalyzer("en-US");
        // An unbounded channel lets every send complete here, before any consumer runs.
        auto input = Channel<SpeechAudioBuffer>::make(std::numeric_limits<std::size_t>::max());
        for (std::size_t at = 0; at < samples.size(); at += bufferSamples) {
            // The last buffer takes what is left: 4000 samples in 1600-sample buffers go as 1600,
            // 1600 and 800.
            const auto count = std::min<std::size_t>(bufferSamples, samples.size() - at);
            input->send({test::bytesOf(samples, at, count), count});
        }
        input->finish();
        auto results = spawn(executor, collect(analyzer->results()));
        auto analysis = spawn(executor, outcomeOf(analyze(analyzer, input)));
        // If the bound runs out, the check below reports "still running" and an empty vector is
        // returned, so get() is never called on an unfinished task.
        driveUntil(executor, [&] { return results.isDone() && analysis.isDone(); });
        EXPECT_TRUE(analysis.isDone() && analysis.get().error.empty())
            << (analysis.isDone() ? analysis.get().error : "still running");
        return results.isDone() ? results.get() : std::vector<RecognitionResult>{};
    }

    // The final text of a recording, through the whole speech component, chunk by chunk.
    Outcome transcribe(const std::vector<std::int16_t>& samples, std::vector<std::string>* partials = nullptr) {
        LocalSpeech speech(recognizer);
        auto chunks = Channel<AudioChunk>::make(1000);
        // These 1365-sample chunks are uneven against resultsFor's buffers. The channel holds 1000
        // chunks, about 85 s of 16 kHz audio.
        for (std::size_t at = 0; at < samples.size(); at += 1365) chunks->send(test::bytesOf(samples, at, 1365));
        chunks->finish();
        auto run = [&]() -> Task<std::string> {
            SpeechTranscribing::StatusHandler onStatus;
            // Partials are recorded only when the caller passes a vector to fill.
            SpeechTranscribing::PartialHandler onPartial = [partials](const std::string& text) {
                if (partials) partials->push_back(text);
            };
            SpeechTranscribing::ReadyHandler onReady = [] {};
            const std::string locale = "en-US";
            co_await speech.prepare(locale, onStatus, onPartial, onReady);
            auto text = co_await speech.transcribe(chunks);
            // Cancelling comes after the text is in hand, but an error thrown here would still
            // replace the text in the Outcome.
            co_await speech.cancel();
            co_return text;
        };
        auto handle = spawn(executor, outcomeOf(run()));
        driveUntil(executor, [&] { return handle.isDone(); });
        return handle.isDone() ? handle.get() : Outcome{"", "still running"};
    }
};

struct RecordingRow {
    std::string name;
    std::string file;
    std::string expected;
    // Only the name is printed, so gtest labels each row by it.
    friend void PrintTo(const RecordingRow& row, std::ostream* out) { *out << row.name; }
};

class RealRecording : public PocketSphinxRecognizerTest, public ::testing::WithParamInterface<RecordingRow> {};

TEST_P(RealRecording, IsTranscribedAsWrittenText) {
    const auto& row = GetParam();
    const auto outcome = transcribe(test::readRaw(test::pocketsphinxTestData / row.file));
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.text, row.expected);
}

INSTANTIATE_TEST_SUITE_P(PocketSphinx, RealRecording,
                         ::testing::Values(RecordingRow{"GoForward", "goforward.raw", "Go forward ten meters."},
                                           RecordingRow{"GoSomewhere", "something.raw",
                                                        "Go somewhere and do something."}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PocketSphinxRecognizerTest, SynthesisedSpeechReadsAsASentenceWithThePronounCapitalised) {
    std::vector<std::string> partials;
    const auto outcome =
        transcribe(test::speak("I think I will call you tomorrow morning.", folder) + test::silence(0.3), &partials);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.text, "I think I will call you tomorrow morning.");
    ASSERT_FALSE(partials.empty());
    // The last partial must already equal the final written text, capital letters and full stop
    // included.
    EXPECT_EQ(partials.back(), outcome.text);
}

TEST_F(PocketSphinxRecognizerTest, EachStretchOfSpeechEndsInAFinalResultWithPartialsBefore) {
    const auto samples = test::silence(0.5) + test::speak("We need more time to finish the project.", folder) +
        test::silence(1.5) + test::speak("I would like a cup of coffee please.", folder) + test::silence(1.0);
    // Half a second of lead-in, then two sentences split by 1.5 s of silence, should end in
    // exactly two finals.
    const auto results = resultsFor(samples);

    std::vector<std::string> finals;
    std::size_t partialsBeforeFirstFinal = 0;
    for (const auto& result : results) {
        if (result.isFinal) finals.push_back(result.text);
        else if (finals.empty()) ++partialsBeforeFirstFinal;
    }
    EXPECT_EQ(
        finals,
        (std::vector<std::string>{"We need more time to finish the project.", "I would like a cup of coffee please."}));
    EXPECT_GT(partialsBeforeFirstFinal, 2u);
    for (const auto& result : results) {
        if (!result.isFinal) {
            // Partials are never written as finished sentences, so none may end in a full stop.
            EXPECT_FALSE(result.text.ends_with(".")) << result.text;
        }
    }
}

TEST_F(PocketSphinxRecognizerTest, SmallBuffersGiveTheSameWordsAndNoMorePartialsThanTenASecond) {
    const auto samples = test::silence(0.3) + test::speak("We need more time to finish the project.", folder) +
        test::silence(1.0);
    // Samples are 16 kHz, so 16000 of them make one second.
    const double seconds = static_cast<double>(samples.size()) / 16000;
    const auto finalsOf = [](const std::vector<RecognitionResult>& results) {
        std::vector<std::string> finals;
        for (const auto& result : results)
            if (result.isFinal) finals.push_back(result.text);
        return finals;
    };
    // 1600 samples are 0.1 s at 16 kHz, and 320 are the 20 ms below.
    const auto inTenths = resultsFor(*recognizer, samples, 1600);
    // 20 ms: the period PipeWire gives a recording stream.
    const auto inTwentieths = resultsFor(*recognizer, samples, 320);
    EXPECT_EQ(finalsOf(inTwentieths), finalsOf(inTenths));
    EXPECT_EQ(finalsOf(inTwentieths), std::vector<std::string>{"We need more time to finish the project."});
    const auto partials = static_cast<double>(
        std::count_if(inTwentieths.begin(), inTwentieths.end(), [](const auto& r) { return !r.isFinal; }));
    EXPECT_GT(partials, 2) << "the words no longer show while they are spoken";
    // At most ten partials a second plus one: 4 s of audio allows up to 41.
    EXPECT_LE(partials, seconds * 10 + 1);
}

TEST_F(PocketSphinxRecognizerTest, FinishingSettlesSpeechThatHasNotEnded) {
    // No silence after the last word: only finishing can make it final.
    const auto results = resultsFor(test::speak("We need more time to finish the project.", folder));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), (RecognitionResult{"We need more time to finish the project.", true}));
    // Finishing must give exactly one final, not the settled text twice.
    EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const auto& r) { return r.isFinal; }), 1);
}

TEST_F(PocketSphinxRecognizerTest, SilenceGivesNoText) {
    // Two seconds of silence yield no results at all, neither partial nor final.
    EXPECT_TRUE(resultsFor(test::silence(2.0)).empty());
    const auto outcome = transcribe(test::silence(1.0));
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.text, "");
}

TEST_F(PocketSphinxRecognizerTest, ASecondSessionOnTheSameRecognizerStartsAfresh) {
    const auto samples = test::readRaw(test::pocketsphinxTestData / "goforward.raw");
    // The same recording gives the same text twice, so nothing from the first session carries into
    // the second.
    EXPECT_EQ(transcribe(samples).text, "Go forward ten meters.");
    EXPECT_EQ(transcribe(samples).text, "Go forward ten meters.");
}

TEST_F(PocketSphinxRecognizerTest, CancellingStopsDecodingAtOnce) {
    auto analyzer = recognizer->makeAnalyzer("en-US");
    auto input = Channel<SpeechAudioBuffer>::make(std::numeric_limits<std::size_t>::max());
    // A minute of audio: far more than is decoded before the cancellation.
    const auto speech = test::readRaw(test::pocketsphinxTestData / "goforward.raw");
    for (int i = 0; i < 20; ++i)
        for (std::size_t at = 0; at < speech.size(); at += 1600) {
            const auto count = std::min<std::size_t>(1600, speech.size() - at);
            input->send({test::bytesOf(speech, at, count), count});
        }
    // progress is shared by the whole suite, so only the growth past this baseline belongs to this
    // test.
    const auto before = progress->decoded();
    auto results = spawn(executor, collect(analyzer->results()));
    auto analysis = spawn(executor, outcomeOf(analyze(analyzer, input)));
    // Waits until more than one second (16000 samples) past the baseline has been decoded, so the
    // cancellation lands mid-decoding.
    driveUntil(executor, [&] { return progress->decoded() > before + 16000; });

    auto cancelling = spawn(
        executor, [](std::shared_ptr<SpeechAnalyzer> a) -> Task<void> { co_await a->cancelAndFinishNow(); }(analyzer));
    driveUntil(executor, [&] { return cancelling.isDone() && results.isDone(); });
    ASSERT_TRUE(cancelling.isDone());
    const auto decodedAtCancel = progress->decoded();
    // The bound is half of all the samples sent: 20 copies of the recording, divided by two.
    EXPECT_LT(decodedAtCancel - before, 20u * speech.size() / 2) << "decoding went on after the cancellation";
    EXPECT_TRUE(results.endedCancelled());

    // The input channel is never finished. Failing it with a CancellationError lets analyze end as
    // "cancelled", and no more samples may be decoded afterwards.
    input->fail(std::make_exception_ptr(CancellationError()));
    driveUntil(executor, [&] { return analysis.isDone(); });
    EXPECT_EQ(analysis.get().error, "cancelled");
    EXPECT_EQ(progress->decoded(), decodedAtCancel);
}

TEST_F(PocketSphinxRecognizerTest, WithoutItsModelTheRecognizerIsUnavailable) {
    // None of these model paths exist inside the empty temp folder.
    auto missing =
        std::make_shared<PocketSphinxRecognizer>(PocketSphinxModel{folder / "hmm", folder / "lm.bin", folder / "dict"});
    EXPECT_FALSE(missing->isAvailable());
    LocalSpeech speech(missing);
    auto run = [&]() -> Task<std::string> {
        SpeechTranscribing::StatusHandler onStatus;
        SpeechTranscribing::PartialHandler onPartial;
        SpeechTranscribing::ReadyHandler onReady;
        const std::string locale = "en-US";
        co_await speech.prepare(locale, onStatus, onPartial, onReady);
        co_return "prepared";
    };
    auto handle = spawn(executor, outcomeOf(run()));
    driveUntil(executor, [&] { return handle.isDone(); });
    // Preparing must fail with the user-facing "recognition unavailable" text.
    EXPECT_EQ(handle.get().error, SpeechTexts::recognitionUnavailable);
}

// Joins the final texts with single spaces: finals "Go." and "Now." give "Go. Now.".
std::string finalText(const std::vector<RecognitionResult>& results) {
    std::string text;
    for (const auto& result : results)
        if (result.isFinal) text += (text.empty() ? "" : " ") + result.text;
    return text;
}

// Reads only the first line of the file, or an empty string if it is missing.
std::string savedText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST_F(PocketSphinxRecognizerTest, ASessionThatHeardSpeechSavesTheMeanItLearntForTheNextRun) {
    const auto file = folder / "state" / "cepstral-mean";
    // No progress object is passed. The file's parent folder "state" does not exist yet.
    PocketSphinxRecognizer first(PocketSphinxModel::debianEnglish(), nullptr, file);
    EXPECT_EQ(finalText(resultsFor(first, test::silence(1.0))), "");
    EXPECT_FALSE(std::filesystem::exists(file)) << "silence taught the recognizer nothing worth keeping";

    const auto speech = test::readRaw(test::pocketsphinxTestData / "goforward.raw");
    EXPECT_EQ(finalText(resultsFor(first, speech)), "Go forward ten meters.");
    // The saved mean must parse as 13 coefficients.
    const auto saved = CepstralMean::parse(savedText(file), 13);
    ASSERT_TRUE(saved) << savedText(file);
    EXPECT_NE(CepstralMean::format(*saved),
              "41.000,-5.290,-0.120,5.090,2.480,-4.070,-1.370,-1.780,-5.080,-2.050,"
              "-6.450,-1.420,1.170")
        << "the model's default was saved, not what the session heard";

    // The next run starts from it and decodes the same channel as well.
    PocketSphinxRecognizer next(PocketSphinxModel::debianEnglish(), nullptr, file);
    EXPECT_EQ(finalText(resultsFor(next, speech)), "Go forward ten meters.");
}

class AbsurdSavedMean : public PocketSphinxRecognizerTest, public ::testing::WithParamInterface<std::string> {};

// The rows are an empty file, too few values, a NaN, an out-of-range 900 and text. Each must still
// decode correctly, and afterwards the file must hold a mean that parses.
TEST_P(AbsurdSavedMean, FallsBackToTheModelsDefaultAndIsReplaced) {
    const auto file = folder / "cepstral-mean";
    // The temporary stream is flushed and closed at the end of this statement, before the
    // recognizer reads the file.
    std::ofstream(file) << GetParam();
    PocketSphinxRecognizer restarted(PocketSphinxModel::debianEnglish(), nullptr, file);
    EXPECT_EQ(finalText(resultsFor(restarted, test::readRaw(test::pocketsphinxTestData / "goforward.raw"))),
              "Go forward ten meters.");
    EXPECT_TRUE(CepstralMean::parse(savedText(file), 13)) << savedText(file);
}

INSTANTIATE_TEST_SUITE_P(PocketSphinx, AbsurdSavedMean,
                         ::testing::Values("", "41,-5.29,-0.12", "nan,0,0,0,0,0,0,0,0,0,0,0,0",
                                           "900,0,0,0,0,0,0,0,0,0,0,0,0", "not a mean at all"));

TEST_F(PocketSphinxRecognizerTest, AFileNormalisedOverItsWholeLengthIsNoWorseThanBatchDecoding) {
    // Short recordings of several speakers: decoded live from the model's default, their first
    // words go by before the normalisation settles.
    const auto cards = test::pocketsphinxTestData / "cards";
    const std::vector<std::pair<std::filesystem::path, std::string>> recordings = {
        {cards / "001.wav", "ten of clubs"},
        {cards / "002.wav", "four queen of clubs"},
        {cards / "003.wav", "seven of clubs"},
        {cards / "004.wav", "five five"},
        {cards / "005.wav", "eight of spades four of clubs seven of hearts"},
    };
    WordErrorRate::Count file, batch;
    for (const auto& [path, said] : recordings) {
        const auto samples = test::readWav(path);
        PocketSphinxRecognizer fresh;
        std::size_t at = 0;
        // Hands out 1600-sample pieces until the recording runs out, then nullopt: 4000 samples go
        // as 1600, 1600, 800, then nothing.
        const auto mean = fresh.measureCepstralMean([&]() -> std::optional<std::string> {
            if (at >= samples.size()) return std::nullopt;
            const auto count = std::min<std::size_t>(1600, samples.size() - at);
            at += count;
            return test::bytesOf(samples, at - count, count);
        });
        ASSERT_TRUE(mean);
        EXPECT_TRUE(CepstralMean::isPlausible(*mean, 13));
        // The measured mean seeds the next session, so live decoding starts already normalised
        // over the whole file.
        fresh.startNextSessionFrom(*mean);
        file += WordErrorRate::count(said, finalText(resultsFor(fresh, samples)));
        batch += WordErrorRate::count(said, test::sphinxBatchDecoding(samples));
    }
    // Error rates are pooled over all five recordings before comparing, not taken per file.
    EXPECT_LE(file.percent(), batch.percent()) << "file " << file.errors << " errors, batch " << batch.errors;
}

TEST_F(PocketSphinxRecognizerTest, NoSpeechMeansNoMeasuredNormalisation) {
    // With no audio at all, no mean is measured and nullopt comes back.
    EXPECT_EQ(recognizer->measureCepstralMean([] { return std::optional<std::string>(); }), std::nullopt);
}

// Sentences back to back, with the silence flite puts around each cut down to `gap` seconds:
// too little for the decoder to end the stretch of speech.
std::vector<std::int16_t> pauseFree(const std::vector<std::string>& sentences, double gap,
                                    const std::filesystem::path& folder) {
    // Samples above 200 in magnitude count as sound. Everything before the first and after the
    // last such sample is trimmed away.
    auto loud = [](std::int16_t sample) { return std::abs(static_cast<int>(sample)) > 200; };
    std::vector<std::int16_t> all;
    for (const auto& sentence : sentences) {
        const auto spoken = test::speak(sentence, folder);
        const auto first = std::find_if(spoken.begin(), spoken.end(), loud);
        // base() of the reverse iterator points just past the last loud sample, so the inserted
        // range keeps that sample.
        const auto last = std::find_if(spoken.rbegin(), spoken.rend(), loud).base();
        all.insert(all.end(), first, last);
        all = all + test::silence(gap);
    }
    return all;
}

TEST_F(PocketSphinxRecognizerTest, ALongStretchIsCutIntoUtterancesThatLoseAndRepeatNoWords) {
    const std::vector<std::string> sentences = {
        "We need more time to finish the project.", "The meeting has been moved to Thursday afternoon.",
        "She left her keys on the kitchen table again.", "Remember to water the plants while I am away."};
    std::string said;
    for (const auto& sentence : sentences) said += sentence + " ";
    // Gaps of 0.2 s between sentences.
    const auto samples = pauseFree(sentences, 0.2, folder);

    auto decode = [&](std::optional<UtteranceSeams::Limits> limits) {
        auto progress = std::make_shared<DecodingProgress>();
        PocketSphinxRecognizer fresh(PocketSphinxModel::debianEnglish(), progress);
        if (limits) fresh.closeLongUtterancesBy(*limits);
        // Returns the results along with how many seams this fresh recognizer's progress counted.
        return std::pair{resultsFor(fresh, samples), progress->seams()};
    };
    const auto [whole, noSeams] = decode(std::nullopt);
    // Pieces of 2.5 seconds at least, closed at a pause (0.15 s) and from 4 seconds at a short
    // quiet (0.03 s) between words, never at the cap.
    const auto [pieces, seams] = decode(UtteranceSeams::Limits{250, 15, 400, 3, 100000, 10, -75});

    EXPECT_EQ(noSeams, 0u);
    EXPECT_GE(seams, 2u) << "the stretch was not cut";
    // One final for each run shows the decoder treated the whole stretch as one utterance, so any
    // seams were made inside it.
    for (const auto& results : {whole, pieces})
        EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const auto& r) { return r.isFinal; }), 1)
            << "the decoder ended the stretch early: its gaps are too long for this test";

    // Cutting costs at most a word (a sentence start or end the language model now sees
    // differently) over decoding the stretch in one piece.
    const auto wholeErrors = WordErrorRate::count(said, finalText(whole));
    const auto pieceErrors = WordErrorRate::count(said, finalText(pieces));
    // For example, 2 errors in one piece allow at most 3 in pieces.
    EXPECT_LE(pieceErrors.errors, wholeErrors.errors + 1)
        << "in one piece: " << finalText(whole) << "\nin pieces: " << finalText(pieces);

    // Partial results go on from the closed pieces instead of starting again, and lead to the
    // final result (whose last words may still change when the utterance ends).
    std::size_t shownWords = 0;
    std::string lastPartial;
    for (const auto& result : pieces) {
        if (result.isFinal) continue;
        const auto words = WordErrorRate::words(result.text).size();
        // A partial may show up to three fewer words than the most shown so far: after 10 words, a
        // partial of 7 passes and 6 fails.
        EXPECT_GE(words + 3, shownWords) << result.text;
        shownWords = std::max(shownWords, words);
        lastPartial = result.text;
    }
    auto settled = WordErrorRate::words(lastPartial);
    // Drops the last three words of the last partial (all of them if there are fewer) before
    // checking the rest as a prefix of the final text.
    settled.resize(settled.size() - std::min<std::size_t>(settled.size(), 3));
    const auto final = WordErrorRate::words(finalText(pieces));
    EXPECT_TRUE(final.size() >= settled.size() && std::equal(settled.begin(), settled.end(), final.begin()))
        << lastPartial << "\n"
        << finalText(pieces);
}

struct LocaleRow {
    std::string requested;
    std::optional<std::string> supported;
    friend void PrintTo(const LocaleRow& row, std::ostream* out) { *out << row.requested; }
};

class Locale : public PocketSphinxRecognizerTest, public ::testing::WithParamInterface<LocaleRow> {};

TEST_P(Locale, OnlyUSEnglishIsSupported) {
    // The executor is only run to idle, so the answer must come without waiting on another thread.
    auto handle = spawn(executor, recognizer->supportedLocale(GetParam().requested));
    executor.runUntilIdle();
    EXPECT_EQ(handle.get(), GetParam().supported);
}

// Underscores, letter case, a bare "en" and extension subtags all map to en-US. Other regions,
// other languages and the empty string give nullopt.
INSTANTIATE_TEST_SUITE_P(PocketSphinx, Locale,
                         ::testing::Values(LocaleRow{"en-US", "en-US"}, LocaleRow{"en_US", "en-US"},
                                           LocaleRow{"EN-us", "en-US"}, LocaleRow{"en", "en-US"},
                                           LocaleRow{"en-US-u-ca-gregory", "en-US"}, LocaleRow{"en-GB", std::nullopt},
                                           LocaleRow{"fr-FR", std::nullopt}, LocaleRow{"", std::nullopt}));

}  // namespace
