// Recognition accuracy: the word error rate of the recognizer on real recordings (Debian's
// pocketsphinx test recordings that come with transcripts, its librivox folder left out for an
// independent check) and on sentences synthesised with flite, decoded four ways:
//
//   fresh       the first dictation of a fresh start, from the model's default normalisation
//   warm start  the first dictation of a fresh start, from the mean an earlier run saved
//   warmed      a dictation after the recognizer has heard every recording of the set once
//   file        as `ovrin transcribe` decodes a file: the normalisation measured over the file
//   batch       PocketSphinx's own decoding of the whole file as one utterance, with the same
//               model (its default search, and the search settings the recognizer uses)
//
// Goals: warm start within 2 points of warmed; file no worse than batch.
#include "support/SpeechSamples.h"

#include "core/speech/WordErrorRate.h"
#include "platform/sphinx/PocketSphinxRecognizer.h"
#include "support/SphinxBatchDecoding.h"
#include "support/SphinxLiveDecoding.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace ovrin;
using namespace ovrin::platform;
using ovrin::test::operator+;

namespace {

namespace fs = std::filesystem;

struct Recording {
    std::string name;
    std::vector<std::int16_t> samples;
    std::string reference;
};

std::vector<Recording> realRecordings() {
    const auto data = test::pocketsphinxTestData;
    std::vector<Recording> all{
        {"goforward", test::readRaw(data / "goforward.raw"), "go forward ten meters"},
        {"something", test::readRaw(data / "something.raw"), "go somewhere and do something"},
        {"tidigits", test::readRaw(data / "tidigits" / "dhd.2934z.raw"), "two nine three four zero"},
    };
    // "<s> ten of clubs  </s> (001)"
    std::ifstream transcripts(data / "cards" / "cards.transcription");
    for (std::string line; std::getline(transcripts, line);) {
        const auto open = line.rfind('(');
        const auto id = line.substr(open + 1, line.find(')', open) - open - 1);
        std::string words;
        std::istringstream in(line.substr(0, open));
        for (std::string word; in >> word;)
            if (word != "<s>" && word != "</s>") words += (words.empty() ? "" : " ") + word;
        all.push_back({"cards/" + id, test::readWav(data / "cards" / (id + ".wav")), words});
    }
    return all;
}

const std::vector<std::string> sentences = {
    "Please send the report before noon tomorrow.",     "I think I will call you tomorrow morning.",
    "We need more time to finish the project.",         "The meeting has been moved to Thursday afternoon.",
    "Can you book a table for four people at seven?",   "She left her keys on the kitchen table again.",
    "Remember to water the plants while I am away.",    "The train to the city leaves every twenty minutes.",
    "Turn left on Main Street after the bank.",         "My sister lives in the city with her two cats.",
    "The weather will be cold and windy this weekend.", "Could you check the numbers in the second column?",
    "We should leave early to avoid the traffic.",      "He forgot to bring the charger for his laptop.",
    "The children played in the garden until dark.",    "Let us discuss the budget at the next meeting.",
};

std::vector<Recording> synthesisedRecordings(const fs::path& folder) {
    std::vector<Recording> all;
    for (std::size_t i = 0; i < sentences.size(); ++i)
        all.push_back(
            {"flite/" + std::to_string(i + 1), test::speak(sentences[i], folder) + test::silence(0.3), sentences[i]});
    return all;
}

// One session of the live recognizer on a recording, fed as the microphone feeds it.
std::string decodeLive(PocketSphinxRecognizer& recognizer, const std::vector<std::int16_t>& samples) {
    return test::dictatedText(recognizer, samples);
}

// As `ovrin transcribe` decodes a file: a first pass measures the normalisation over the whole
// recording, then the recording is decoded as a dictation starting from it, with the full search.
std::string decodeFile(const std::vector<std::int16_t>& samples) {
    PocketSphinxRecognizer recognizer(PocketSphinxModel::debianEnglish(), nullptr, {}, PocketSphinxSearch::thorough);
    std::size_t at = 0;
    auto pieces = [&]() -> std::optional<std::string> {
        if (at >= samples.size()) return std::nullopt;
        const auto count = std::min<std::size_t>(1600, samples.size() - at);
        auto bytes = test::bytesOf(samples, at, count);
        at += count;
        return bytes;
    };
    if (auto mean = recognizer.measureCepstralMean(pieces)) recognizer.startNextSessionFrom(std::move(*mean));
    return decodeLive(recognizer, samples);
}

struct Way {
    std::string name;
    WordErrorRate::Count total;
};

void report(const std::string& set, const std::vector<Recording>& recordings,
            const std::vector<std::pair<std::string, std::function<std::string(const Recording&)>>>& ways) {
    std::vector<Way> totals;
    for (const auto& [name, decode] : ways) totals.push_back({name, {}});
    std::printf("\n== %s (%zu recordings)\n", set.c_str(), recordings.size());
    for (const auto& recording : recordings) {
        std::printf("%-12s %s\n", recording.name.c_str(), recording.reference.c_str());
        for (std::size_t i = 0; i < ways.size(); ++i) {
            const auto text = ways[i].second(recording);
            const auto count = WordErrorRate::count(recording.reference, text);
            totals[i].total += count;
            std::printf("  %-22s %zu/%zu  %s\n", ways[i].first.c_str(), count.errors, count.referenceWords,
                        text.c_str());
        }
    }
    std::printf("-- %s word error rate\n", set.c_str());
    for (const auto& way : totals)
        std::printf("  %-22s %5.1f %%  (%zu errors in %zu words)\n", way.name.c_str(), way.total.percent(),
                    way.total.errors, way.total.referenceWords);
}

void measure(const std::string& set, const std::vector<Recording>& recordings, const fs::path& folder) {
    // Warming: one recognizer hears every recording once and keeps the mean it ends with.
    const fs::path saved = folder / (set + "-cepstral-mean");
    PocketSphinxRecognizer warmed(PocketSphinxModel::debianEnglish(), nullptr, saved);
    for (const auto& recording : recordings) decodeLive(warmed, recording.samples);

    report(
        set, recordings,
        {
            {"fresh",
             [](const Recording& r) {
                 PocketSphinxRecognizer fresh;
                 return decodeLive(fresh, r.samples);
             }},
            {"warm start",
             [&](const Recording& r) {
                 // A copy, so that this recording's own session does not change what the next
                 // recording starts from.
                 const fs::path copy = folder / "warm-start";
                 fs::copy_file(saved, copy, fs::copy_options::overwrite_existing);
                 PocketSphinxRecognizer restarted(PocketSphinxModel::debianEnglish(), nullptr, copy);
                 return decodeLive(restarted, r.samples);
             }},
            {"warmed", [&](const Recording& r) { return decodeLive(warmed, r.samples); }},
            {"file", [](const Recording& r) { return decodeFile(r.samples); }},
            {"batch (default search)", [](const Recording& r) { return test::sphinxBatchDecoding(r.samples, false); }},
            {"batch (same search)", [](const Recording& r) { return test::sphinxBatchDecoding(r.samples, true); }},
        });
}

}  // namespace

int main() {
    err_set_logfp(nullptr);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path folder = fs::temp_directory_path() / ("ovrin-accuracy-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    int status = 0;
    try {
        measure("recorded", realRecordings(), folder);
        measure("synthesised", synthesisedRecordings(folder), folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_recognition_accuracy: %s\n", error.what());
        status = 1;
    }
    fs::remove_all(folder);
    return status;
}
