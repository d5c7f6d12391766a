// The deterministic cleanup rules on dictation of about 100, 1,000 and 6,000 bytes (the most
// that cleanup accepts). The acceptance gate (fastResult, then accept on the model's answer)
// runs on every dictation and must stay under a millisecond at the largest size.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/text/CleanupPolicy.h"
#include "core/text/DictationFormatting.h"

namespace {

using namespace ovrin;

// What the speaker said, and what a good model makes of it, sentence by sentence.
struct Spoken {
    const char* transcript;
    const char* edited;
};

const std::vector<Spoken>& sentences() {
    static const std::vector<Spoken> list = {
        {"so um I was looking at the quarterly numbers this morning",
         "So I was looking at the quarterly numbers this morning."},
        {"and I think we need to move the launch to Thursday no sorry Friday",
         "And I think we need to move the launch to Friday."},
        {"because the payment service still has that timeout issue with the kubernetes cluster",
         "Because the payment service still has that timeout issue with the Kubernetes cluster."},
        {"uh Rosa said she can look at it after the standup", "Rosa said she can look at it after the standup."},
        {"the error rate went from 2.5 percent to about 4 percent last week",
         "The error rate went from 2.5 percent to about 4 percent last week."},
        {"can you ask Ben to send me the dashboard link", "Can you ask Ben to send me the dashboard link?"},
        {"I don't want us to promise anything to the customer yet",
         "I don't want us to promise anything to the customer yet."},
        {"we should also double check the ios build before the release",
         "We should also double check the iOS build before the release."},
        {"let's talk about it on the call tomorrow at 10", "Let's talk about it on the call tomorrow at 10."},
    };
    return list;
}

struct Dictation {
    std::string transcript;
    std::string edited;
    std::string clean;  // a transcript that needs no model: punctuated, no fillers
};

Dictation dictationOf(std::size_t bytes) {
    Dictation d;
    for (std::size_t i = 0; d.transcript.size() < bytes; ++i) {
        const Spoken& s = sentences()[i % sentences().size()];
        const std::string separator = d.transcript.empty() ? "" : " ";
        if (d.transcript.size() + separator.size() + std::string(s.transcript).size() > bytes && i > 0) {
            break;
        }
        d.transcript += separator + s.transcript;
        d.edited += separator + s.edited;
    }
    // The edited text is a clean transcript of its own; keep it to the same size.
    d.clean = d.edited.substr(0, d.edited.rfind('.', bytes) + 1);
    return d;
}

const Dictation& dictation(int64_t bytes) {
    static const Dictation small = dictationOf(100);
    static const Dictation medium = dictationOf(1000);
    static const Dictation large = dictationOf(6000);
    return bytes <= 100 ? small : bytes <= 1000 ? medium : large;
}

const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> terms = [] {
        std::vector<std::string> out = {"Kubernetes", "iOS",     "Rosa",       "Ben",   "PostgreSQL", "GitHub",
                                        "Grafana",    "Node.js", "TypeScript", "OAuth", "gRPC",       "Zoë Martín"};
        for (int i = 0; out.size() < 50; ++i) {
            out.push_back("Term" + std::to_string(i) + " Project");
        }
        return out;
    }();
    return terms;
}

void setBytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_Apply(benchmark::State& state) {
    const std::string& text = dictation(state.range(0)).transcript;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DictationFormatting::apply(text));
    }
    setBytes(state, text);
}
BENCHMARK(BM_Apply)->Arg(100)->Arg(1000)->Arg(6000)->Unit(benchmark::kMicrosecond);

void BM_PreferredSpellings50Terms(benchmark::State& state) {
    const std::string& text = dictation(state.range(0)).transcript;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DictationFormatting::preferredSpellings(text, vocabulary()));
    }
    setBytes(state, text);
}
BENCHMARK(BM_PreferredSpellings50Terms)->Arg(100)->Arg(1000)->Arg(6000)->Unit(benchmark::kMicrosecond);

// A dictation with fillers and a correction: no fast result, the model's answer is accepted.
void BM_Gate(benchmark::State& state) {
    const Dictation& d = dictation(state.range(0));
    if (CleanupPolicy::fastResult(d.transcript, vocabulary()) || !CleanupPolicy::accept(d.edited, d.transcript)) {
        state.SkipWithError("the sample dictation does not take the intended path");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CleanupPolicy::fastResult(d.transcript, vocabulary()));
        benchmark::DoNotOptimize(CleanupPolicy::accept(d.edited, d.transcript));
    }
    setBytes(state, d.transcript);
}
BENCHMARK(BM_Gate)->Arg(100)->Arg(1000)->Arg(6000)->Unit(benchmark::kMicrosecond);

// A clean dictation: every fast-path rule runs to its end and gives the result.
void BM_FastResultClean(benchmark::State& state) {
    const Dictation& d = dictation(state.range(0));
    if (!CleanupPolicy::fastResult(d.clean, vocabulary())) {
        state.SkipWithError("the clean dictation gives no fast result");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CleanupPolicy::fastResult(d.clean, vocabulary()));
    }
    setBytes(state, d.clean);
}
BENCHMARK(BM_FastResultClean)->Arg(100)->Arg(1000)->Arg(6000)->Unit(benchmark::kMicrosecond);

// The gate when the model only punctuated a clean dictation.
void BM_AcceptClean(benchmark::State& state) {
    const Dictation& d = dictation(state.range(0));
    if (!CleanupPolicy::accept(d.clean, d.clean)) {
        state.SkipWithError("a text does not preserve itself");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CleanupPolicy::accept(d.clean, d.clean));
    }
    setBytes(state, d.clean);
}
BENCHMARK(BM_AcceptClean)->Arg(100)->Arg(1000)->Arg(6000)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
