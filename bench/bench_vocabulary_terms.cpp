// The vocabulary inside the recognizer: sentences synthesised with flite that hold invented
// names, surnames and acronyms the model's dictionary lacks, decoded by the live recognizer with
// and without the vocabulary, and sentences without any term, to see what the vocabulary costs
// everyone else.
//
//   term hit rate   terms found in the recognised text once the preferred-spelling rule (as
//                   cleanup applies it) has run, spelled exactly as in the vocabulary
//   word error rate on the sentences without terms
//
// Goals: at least 80 % of the terms with the vocabulary; at most 1 point of added word error
// rate on sentences without terms.
#include "support/SpeechSamples.h"
#include "support/SphinxLiveDecoding.h"

#include "core/speech/WordErrorRate.h"
#include "core/text/DictationFormatting.h"
#include "platform/sphinx/PocketSphinxRecognizer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

using namespace ovrin;
using namespace ovrin::platform;
using ovrin::test::operator+;

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> vocabulary = {
    "Zarvex",    "Kelvo Labs", "Quillon", "Brightwell", "Nastrova", "KQX",       "Tremaine",
    "Ovrin",     "Dravik",     "Solberg", "Merrowind",  "Vantrix",  "Halvorsen", "Pellucid Systems",
    "Castellan", "Obrecht",    "Zyntara", "Fennimore",  "TBX",      "Lumora",
};

struct TermSentence {
    std::string text;
    std::vector<std::string> terms;
};

const std::vector<TermSentence> termSentences = {
    {"We shipped the new Zarvex release on Monday.", {"Zarvex"}},
    {"Please send the contract to Kelvo Labs before noon.", {"Kelvo Labs"}},
    {"Quillon will present the budget tomorrow.", {"Quillon"}},
    {"I had lunch with Sarah Brightwell yesterday.", {"Brightwell"}},
    {"The Nastrova team fixed the login problem.", {"Nastrova"}},
    {"Our KQX server is down again.", {"KQX"}},
    {"Ask Tremaine to review the design.", {"Tremaine"}},
    {"Ovrin can type what I say into any window.", {"Ovrin"}},
    {"The meeting with Dravik moved to Thursday.", {"Dravik"}},
    {"Solberg signed the new lease last week.", {"Solberg"}},
    {"The Merrowind office opens at nine.", {"Merrowind"}},
    {"Vantrix sales grew in the spring.", {"Vantrix"}},
    {"Call Halvorsen about the shipping delay.", {"Halvorsen"}},
    {"Pellucid Systems won the city contract.", {"Pellucid Systems"}},
    {"Castellan wants the report by Friday.", {"Castellan"}},
    {"I forwarded the invoice to Obrecht.", {"Obrecht"}},
    {"The Zyntara launch is next month.", {"Zyntara"}},
    {"Fennimore and Lumora will join the call.", {"Fennimore", "Lumora"}},
    {"The TBX build failed this morning.", {"TBX"}},
    {"Send the Zarvex slides to Quillon.", {"Zarvex", "Quillon"}},
};

const std::vector<std::string> plainSentences = {
    "Please send the report before noon tomorrow.",   "I think I will call you tomorrow morning.",
    "We need more time to finish the project.",       "The meeting has been moved to Thursday afternoon.",
    "Can you book a table for four people at seven?", "She left her keys on the kitchen table again.",
    "Remember to water the plants while I am away.",  "The train to the city leaves every twenty minutes.",
    "I would like a cup of coffee please.",           "The children played in the park after school.",
    "My brother is moving to a new house next week.", "Do not forget to lock the door when you leave.",
};

// One dictation: the recording fed as the microphone feeds it, and the final text as cleanup's
// spelling rule leaves it.
std::string dictate(PocketSphinxRecognizer& recognizer, const std::vector<std::int16_t>& samples) {
    return DictationFormatting::preferredSpellings(test::dictatedText(recognizer, samples), vocabulary);
}

bool holdsTerm(const std::string& text, const std::string& term) {
    const auto at = text.find(term);
    if (at == std::string::npos) return false;
    auto isWordCharacter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    const auto end = at + term.size();
    return (at == 0 || !isWordCharacter(text[at - 1])) && (end == text.size() || !isWordCharacter(text[end]));
}

struct Figures {
    std::size_t hits = 0;
    std::size_t terms = 0;
    WordErrorRate::Count termSentenceErrors;
    WordErrorRate::Count plainErrors;
};

Figures measure(PocketSphinxRecognizer& recognizer, const std::vector<std::vector<std::int16_t>>& withTerms,
                const std::vector<std::vector<std::int16_t>>& plain, const char* label) {
    Figures figures;
    std::printf("\n== %s\n", label);
    for (std::size_t i = 0; i < termSentences.size(); ++i) {
        const auto text = dictate(recognizer, withTerms[i]);
        std::size_t hits = 0;
        for (const auto& term : termSentences[i].terms) hits += holdsTerm(text, term) ? 1 : 0;
        figures.hits += hits;
        figures.terms += termSentences[i].terms.size();
        figures.termSentenceErrors += WordErrorRate::count(termSentences[i].text, text);
        std::printf("  %zu/%zu  %s\n", hits, termSentences[i].terms.size(), text.c_str());
    }
    for (std::size_t i = 0; i < plainSentences.size(); ++i) {
        const auto text = dictate(recognizer, plain[i]);
        const auto count = WordErrorRate::count(plainSentences[i], text);
        figures.plainErrors += count;
        std::printf("  %zu/%zu  %s\n", count.errors, count.referenceWords, text.c_str());
    }
    return figures;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path folder = fs::temp_directory_path() / ("ovrin-vocabulary-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    int status = 0;
    try {
        std::vector<std::vector<std::int16_t>> withTerms;
        for (const auto& sentence : termSentences)
            withTerms.push_back(test::speak(sentence.text, folder) + test::silence(0.3));
        std::vector<std::vector<std::int16_t>> plain;
        for (const auto& sentence : plainSentences) plain.push_back(test::speak(sentence, folder) + test::silence(0.3));

        // One recognizer, warmed on every recording first, so that both passes start from the
        // same normalisation; the vocabulary then arrives between dictations, as in the app.
        PocketSphinxRecognizer recognizer;
        for (const auto& samples : withTerms) dictate(recognizer, samples);
        for (const auto& samples : plain) dictate(recognizer, samples);
        const auto without = measure(recognizer, withTerms, plain, "without the vocabulary");

        recognizer.useVocabulary(vocabulary);
        const auto start = std::chrono::steady_clock::now();
        dictate(recognizer, test::silence(0.5));
        const auto rebuild = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto with = measure(recognizer, withTerms, plain, "with the vocabulary");

        auto percent = [](std::size_t part, std::size_t whole) { return whole ? 100.0 * part / whole : 0.0; };
        std::printf("\n-- %zu vocabulary terms, %zu sentences with terms, %zu without\n", vocabulary.size(),
                    termSentences.size(), plainSentences.size());
        std::printf("  term hit rate              without %5.1f %%   with %5.1f %%   (%zu of %zu)\n",
                    percent(without.hits, without.terms), percent(with.hits, with.terms), with.hits, with.terms);
        std::printf("  WER, sentences with terms  without %5.1f %%   with %5.1f %%\n",
                    without.termSentenceErrors.percent(), with.termSentenceErrors.percent());
        std::printf("  WER, sentences without     without %5.1f %%   with %5.1f %%   (added %+.1f points)\n",
                    without.plainErrors.percent(), with.plainErrors.percent(),
                    with.plainErrors.percent() - without.plainErrors.percent());
        std::printf("  first dictation after the vocabulary changed, 0.5 s of silence: %.2f s\n", rebuild);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_vocabulary_terms: %s\n", error.what());
        status = 1;
    }
    fs::remove_all(folder);
    return status;
}
