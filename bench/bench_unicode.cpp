// The Unicode toolkit on a long dictation (about 6,000 bytes, the most that cleanup accepts):
// the text rules run several of these per transcript and must stay well under a millisecond.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "core/text/Regex.h"
#include "core/text/Segmentation.h"
#include "core/text/Unicode.h"

namespace {

using namespace ovrin::unicode;

// Built once on first call by the static initializer, so every benchmark times the same text and
// none pays for building it inside its loop.
const std::string& dictation() {
    static const std::string text = [] {
        const std::string paragraph =
            "Okay so first we check the logs on the staging server, then second we restart the "
            "Kubernetes pods and watch the café dashboard for errors. Don't forget: the naïve retry "
            "loop costs 3.5 percent of CPU! Actually I mean 4 percent, no sorry 5. Here are the steps. "
            "Open the box. Remove the tray. Plug it in. Zoë said the résumé looks great 😀 and "
            "the deploy to kubernetes from ios went fine.\n";
        std::string out;
        // Appends whole paragraphs only while the total stays at or under 6000 bytes, so the text
        // never passes the cleanup limit and always ends with the paragraph's newline.
        while (out.size() + paragraph.size() <= 6000) {
            out += paragraph;
        }
        return out;
    }();
    return text;
}

// The same text with every precomposed letter decomposed, so comparing it has to normalize.
const std::string& decomposed() {
    // Starts from a copy of dictation() and swaps each of the three precomposed letters for its
    // base letter followed by a combining mark, so the two texts are canonically equal but differ
    // byte for byte.
    static const std::string text = [] {
        std::string out = dictation();
        for (const auto& [from, to] : {std::pair{"é", "e\u0301"}, {"ï", "i\u0308"}, {"ë", "e\u0308"}}) {
            for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at)) {
                out.replace(at, std::string(from).size(), to);
                // Moves the search past the inserted replacement so the next find starts after it
                // rather than rescanning text just written.
                at += std::string(to).size();
            }
        }
        return out;
    }();
    return text;
}

void setBytes(benchmark::State& state) {
    // Throughput is counted against the composed dictation's size for every benchmark, including
    // the one that also reads the longer decomposed text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(dictation().size()));
}

void BM_Words(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(words(dictation()));
    }
    setBytes(state);
}
BENCHMARK(BM_Words);

void BM_WordCount(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(wordCount(dictation()));
    }
    setBytes(state);
}
BENCHMARK(BM_WordCount);

void BM_Sentences(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(sentences(dictation()));
    }
    setBytes(state);
}
BENCHMARK(BM_Sentences);

void BM_GraphemeCount(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(graphemeCount(dictation()));
    }
    setBytes(state);
}
BENCHMARK(BM_GraphemeCount);

// Both composed and different: settled without normalizing.
void BM_CanonicallyEqualComposed(benchmark::State& state) {
    // Swaps only the final byte, the trailing newline, for "?", so both strings have the same
    // length and differ at their very end.
    const std::string other = dictation().substr(0, dictation().size() - 1) + "?";
    for (auto _ : state) {
        benchmark::DoNotOptimize(canonicallyEqual(dictation(), other));
    }
    setBytes(state);
}
BENCHMARK(BM_CanonicallyEqualComposed);

void BM_CanonicallyEqualDecomposed(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(canonicallyEqual(dictation(), decomposed()));
    }
    setBytes(state);
}
BENCHMARK(BM_CanonicallyEqualDecomposed);

void BM_Lowercased(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(lowercased(dictation()));
    }
    setBytes(state);
}
BENCHMARK(BM_Lowercased);

// The lookbehind and lookahead refuse a match inside a longer word: "kubernetesx" or "_kubernetes"
// are left alone, while both "Kubernetes" and "kubernetes" in the dictation match.
const char* const termPattern = R"((?<![\p{L}\p{N}_])kubernetes(?![\p{L}\p{N}_]))";

void BM_RegexReplaceAll(benchmark::State& state) {
    const Regex regex(termPattern, {.caseInsensitive = true});
    for (auto _ : state) {
        benchmark::DoNotOptimize(regex.replaceAll(dictation(), "Kubernetes"));
    }
    setBytes(state);
}
BENCHMARK(BM_RegexReplaceAll);

// Most vocabulary terms do not occur in a given dictation.
void BM_RegexReplaceAllAbsent(benchmark::State& state) {
    // This term never occurs in the dictation, so the timing is a full scan with no replacement
    // made.
    const Regex regex(R"((?<![\p{L}\p{N}_])terraform(?![\p{L}\p{N}_]))", {.caseInsensitive = true});
    for (auto _ : state) {
        benchmark::DoNotOptimize(regex.replaceAll(dictation(), "Terraform"));
    }
    setBytes(state);
}
BENCHMARK(BM_RegexReplaceAllAbsent);

void BM_RegexReplaceAllComputed(benchmark::State& state) {
    const Regex regex(termPattern, {.caseInsensitive = true});
    for (auto _ : state) {
        // Same pattern and same output as the string form, so the difference from
        // BM_RegexReplaceAll is the cost of calling a function for each match.
        benchmark::DoNotOptimize(regex.replaceAll(dictation(), [](const Match&) { return std::string("Kubernetes"); }));
    }
    setBytes(state);
}
BENCHMARK(BM_RegexReplaceAllComputed);

const char* const markerPattern =
    R"((?i)(?<![\p{L}\p{N}])(?:(?:and\s+then|and|then|so|okay|ok|well|next|finally)[, ]+)*)"
    R"((?:(?:number|item|step|point)\s+)?(?:(for\s+one|one|two|three|four|five|six|seven|eight|nine|ten|10|[1-9]))"
    R"((?:[,.:]\s+|\s+(?=(?:we|i|you|they|he|she|it)\b))|(first(?:ly)?|second(?:ly)?|third(?:ly)?|fourth|fifth)"
    R"(|sixth|seventh|eighth|ninth|tenth)[,.:]?\s+))";

// No options are passed; case-insensitivity comes from the inline (?i) at the start of the
// pattern.
void BM_RegexAllMatches(benchmark::State& state) {
    const Regex regex(markerPattern);
    for (auto _ : state) {
        benchmark::DoNotOptimize(regex.allMatches(dictation()));
    }
    setBytes(state);
}
BENCHMARK(BM_RegexAllMatches);

// Building a Regex whose pattern was built before: the compiled pattern is reused.
void BM_RegexBuildKept(benchmark::State& state) {
    // Not used in the loop; it exists only so the pattern has been built once before timing
    // starts.
    const Regex first(markerPattern);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Regex(markerPattern));
    }
}
BENCHMARK(BM_RegexBuildKept);

// A pattern never seen before (a distinct comment makes each one new) is compiled by ICU.
void compileFresh(benchmark::State& state, const std::string& pattern, Regex::Options options) {
    // Counts builds so each pattern is distinct: the first gets "(?#1)" appended, the second
    // "(?#2)", and so on, without changing what it matches.
    uint64_t serial = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Regex(pattern + "(?#" + std::to_string(++serial) + ")", options));
    }
}

void BM_RegexCompileFreshMarker(benchmark::State& state) { compileFresh(state, markerPattern, {}); }
BENCHMARK(BM_RegexCompileFreshMarker);

// Case-insensitivity is set through options here and covers the whole pattern, letter classes
// included.
void BM_RegexCompileFreshTerm(benchmark::State& state) { compileFresh(state, termPattern, {.caseInsensitive = true}); }
BENCHMARK(BM_RegexCompileFreshTerm);

// The same term with case-insensitivity on the literal only, leaving the classes alone.
void BM_RegexCompileFreshTermScoped(benchmark::State& state) {
    // No options are passed; the scoped (?i:) makes only the literal case-insensitive, for
    // comparison with BM_RegexCompileFreshTerm.
    compileFresh(state, R"((?<![\p{L}\p{N}_])(?i:kubernetes)(?![\p{L}\p{N}_]))", {});
}
BENCHMARK(BM_RegexCompileFreshTermScoped);

}  // namespace

BENCHMARK_MAIN();
