// Written abbreviations: whether giving the recognizer's abbreviated dictionary words their
// written form ("mr smith" → "Mr. Smith") helps, one abbreviation at a time. Sentences are spoken
// by flite in full words, as a user dictates them ("Mister Smith will meet Doctor Jones"), and
// compared with how people write them. Sentences where the full word must stay ("the doctor",
// "Main Street", "a senior") show when a rewrite would be wrong.
//
// For each abbreviation: how often it was written, how often the recognizer gave the word that
// becomes it, and of those how many were right (the reference writes the abbreviation there) and
// how many wrong. A rule helps when it is right more often than wrong.
#include "support/SpeechSamples.h"

#include "core/speech/WordErrorRate.h"
#include "core/speech/WrittenAbbreviations.h"
#include "support/SphinxBatchDecoding.h"

#include <sphinxbase/err.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

using namespace ovrin;
using ovrin::test::operator+;

namespace {

namespace fs = std::filesystem;

struct Sentence {
    std::string spoken;
    std::string written;
};

const std::vector<Sentence> sentences = {
    {"Mister Smith will meet Doctor Jones at noon.", "Mr. Smith will meet Dr. Jones at noon."},
    {"Missus Brown called the office this morning.", "Mrs. Brown called the office this morning."},
    {"Please give the report to Mister Green.", "Please give the report to Mr. Green."},
    {"Doctor Adams moved the meeting to Friday.", "Dr. Adams moved the meeting to Friday."},
    {"Ask Doctor Lee about the results.", "Ask Dr. Lee about the results."},
    {"We met Mister and Missus Johnson at the station.", "We met Mr. and Mrs. Johnson at the station."},
    {"Miz Taylor will be late today.", "Ms. Taylor will be late today."},
    {"Send the letter to John Smith junior.", "Send the letter to John Smith Jr."},
    {"Bring pens, paper, pencils, et cetera.", "Bring pens, paper, pencils, etc."},
    {"It was the home team versus the visitors.", "It was the home team vs. the visitors."},
    {"The contract was signed by Acme Limited.", "The contract was signed by Acme Ltd."},
    {"Turn left on Sunset Boulevard.", "Turn left on Sunset Blvd."},
    {"Acme Ltd. signed the contract.", "Acme Ltd. signed the contract."},
    {"Acme Corporation hired new staff.", "Acme Corp. hired new staff."},
    {"We visited Saint Louis last year.", "We visited St. Louis last year."},
    {"The letter was for John Smith senior.", "The letter was for John Smith Sr."},
    {"The Lakers play versus the Celtics tonight.", "The Lakers play vs. the Celtics tonight."},
    {"Messieurs Brown and Green are here.", "Messrs. Brown and Green are here."},
    // The full word stays.
    {"The doctor will see you now.", "The doctor will see you now."},
    {"Turn left on Main Street after the bank.", "Turn left on Main Street after the bank."},
    {"She is a senior at the college.", "She is a senior at the college."},
    {"The junior team won the game.", "The junior team won the game."},
    {"Drive to the store and back.", "Drive to the store and back."},
    {"My sister lives in the city.", "My sister lives in the city."},
    {"The mister said nothing at all.", "The mister said nothing at all."},
};

std::vector<std::string> spaceSeparated(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// "Mr.", "etc.": the written form of one of the rewritten words.
bool isWrittenAbbreviation(const std::string& word) {
    if (!word.ends_with('.')) return false;
    std::string stem = word.substr(0, word.size() - 1);
    for (auto& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return WrittenAbbreviations::written({stem}).front() == word;
}

// The written words of a reference, its sentence marks and commas taken off (an abbreviation's
// own stop stays: "etc." ends its sentence and keeps one).
std::vector<std::string> referenceWords(const std::string& text) {
    auto words = spaceSeparated(text);
    for (auto& word : words) {
        while (!word.empty() && (word.back() == ',' || word.back() == '!' || word.back() == '?')) word.pop_back();
        if (word.ends_with('.') && !isWrittenAbbreviation(word)) word.pop_back();
    }
    return words;
}

struct Tally {
    int written = 0;  // in the references
    int right = 0;
    int wrong = 0;
};

}  // namespace

int main() {
    err_set_logfp(nullptr);
    const auto folder = fs::temp_directory_path() / ("ovrin-abbreviations-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    std::map<std::string, Tally> tallies;
    WordErrorRate::Count errors;
    int changedInSentencesWithout = 0;
    for (const auto& sentence : sentences) {
        const auto samples = test::speak(sentence.spoken, folder) + test::silence(0.3);
        const auto heard = spaceSeparated(test::sphinxBatchDecoding(samples, true));
        std::vector<std::string> words;
        for (const auto& word : heard)
            if (!word.starts_with('<') && !word.starts_with('[')) words.push_back(word.substr(0, word.find('(')));
        const auto rewritten = WrittenAbbreviations::written(words);
        const auto reference = referenceWords(sentence.written);
        errors += WordErrorRate::count(sentence.written, [&] {
            std::string text;
            for (const auto& word : rewritten) text += word + " ";
            return text;
        }());

        std::map<std::string, int> inReference;
        for (const auto& word : reference)
            if (isWrittenAbbreviation(word)) ++inReference[word];
        for (const auto& [word, count] : inReference) tallies[word].written += count;
        std::map<std::string, int> produced;
        for (std::size_t i = 0; i < words.size(); ++i)
            if (rewritten[i] != words[i] && rewritten[i].ends_with('.')) ++produced[rewritten[i]];
        for (const auto& [word, count] : produced) {
            const int right = std::min(count, inReference[word]);
            tallies[word].right += right;
            tallies[word].wrong += count - right;
            if (inReference.empty()) changedInSentencesWithout += count;
        }
        std::printf("%-50s → %s\n", sentence.spoken.c_str(),
                    [&] {
                        std::string text;
                        for (const auto& word : rewritten) text += word + " ";
                        return text;
                    }()
                        .c_str());
    }
    fs::remove_all(folder);

    std::printf("\n%-10s %8s %8s %8s\n", "written", "said", "right", "wrong");
    for (const auto& [word, tally] : tallies)
        std::printf("%-10s %8d %8d %8d\n", word.c_str(), tally.written, tally.right, tally.wrong);
    std::printf("\nrewrites in sentences without abbreviations: %d\n", changedInSentencesWithout);
    std::printf("word error rate over all sentences (unchanged by the rule): %.1f %%\n", errors.percent());
}
