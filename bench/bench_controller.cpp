// What the dictation controller itself costs: a whole shortcut dictation with instant
// collaborators (no recognizer, no model, no network), and the hop of one level report from the
// sound server's thread into the meters' history.

#include "support/DictationFakes.h"

#include "core/async/ManualExecutor.h"
#include "core/dictation/DictationModel.h"
#include "core/dictation/DictationTexts.h"
#include "core/settings/MemorySettingsStore.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

using namespace ovrin;
using namespace ovrin::testing;

// Finishes at its first resume with true, so the microphone permission request counts as granted
// without any prompt or delay.
async::Task<bool> granted() { co_return true; }

// Builds a DictationModel whose collaborators are all fakes, and keeps its own shared pointers to
// them so the benchmark can feed partial transcripts and levels and clear what they record.
struct Controller {
    async::ManualExecutor executor;
    std::shared_ptr<FakeMicrophone> microphone = std::make_shared<FakeMicrophone>();
    std::shared_ptr<FakeSpeech> speech = std::make_shared<FakeSpeech>();
    std::shared_ptr<CleanupScript> cleanup = std::make_shared<CleanupScript>();
    std::shared_ptr<FakeInsertion> insertion = std::make_shared<FakeInsertion>();
    std::shared_ptr<FakeSounds> sounds = std::make_shared<FakeSounds>();
    std::shared_ptr<OverlayRecord> overlay = std::make_shared<OverlayRecord>();
    std::shared_ptr<DictationModel> model;

    explicit Controller(bool cleanupEnabled) {
        DictationDependencies d;
        // A ManualExecutor runs nothing on its own; work queued by the model happens only inside
        // the runUntilIdle calls the benchmarks make.
        d.executor = &executor;
        d.microphone = microphone;
        d.makeSpeech = [speech = speech]() -> std::shared_ptr<SpeechTranscribing> { return speech; };
        d.microphoneAccessGranted = [] { return true; };
        d.requestMicrophoneAccess = granted;
        // Every cleanup session made here shares the one script, so the result set on it at the
        // end of the constructor is what each session answers.
        d.makeCleanupSession = [script = cleanup](std::string_view) -> std::unique_ptr<TranscriptCleaning> {
            return std::make_unique<FakeCleanup>(script);
        };
        // Shortcut monitoring and vocabulary refresh stay off, while sounds stay on and are
        // recorded by the fake, so their cost is part of each dictation.
        d.monitorsShortcuts = false;
        d.playsSounds = true;
        d.refreshesVocabulary = false;
        d.shortcuts = std::make_shared<FakeShortcuts>();
        d.desktop = std::make_shared<FakeDesktop>();
        d.insertion = insertion;
        d.pasteboard = std::make_shared<FakePasteboard>();
        d.sounds = sounds;
        d.makeOverlay = [record = overlay](const LevelHistory&) -> std::unique_ptr<RecordingOverlay> {
            return std::make_unique<FakeOverlay>(record);
        };
        d.vocabulary = std::make_shared<FakeVocabulary>();
        d.settings = std::make_shared<MemorySettingsStore>();
        model = DictationModel::create(std::move(d));
        model->setToken("bench-token");
        model->setCleanupEnabled(cleanupEnabled);
        cleanup->result = CleanupResult{"Hello world.", std::nullopt, CleanupOutcome::changed};
    }

    // Clears what the fakes recorded in one dictation, so their lists do not grow across thousands
    // of iterations and slow the later ones.
    void forget() {
        overlay->calls.clear();
        insertion->inserts.clear();
        sounds->played.clear();
    }
};

// Press, ten partial transcripts and fifty level reports while listening, release, paste.
void BM_ShortcutDictation(benchmark::State& state) {
    // Argument 0 runs the dictation with cleanup off, and 1 runs it with cleanup on.
    Controller controller(state.range(0) != 0);
    const std::vector<float> levels{0.2f, 0.4f, 0.3f, 0.1f};
    for (auto _ : state) {
        controller.model->start(true);
        // Draining after start lets the dictation begin listening before any partial transcript or
        // level report arrives.
        controller.executor.runUntilIdle();
        for (int i = 0; i < 10; ++i) controller.speech->reportPartial("hello world so far");
        for (int i = 0; i < 50; ++i) controller.microphone->reportLevels(levels, 0.085);
        controller.executor.runUntilIdle();
        controller.model->stop();
        controller.executor.runUntilIdle();
        // Any dictation that does not end in the paste-sent phase stops the benchmark, and the
        // exception carries the phase it reached.
        if (controller.model->phase() != DictationTexts::pasteSent) throw std::logic_error(controller.model->phase());
        controller.forget();
    }
}
BENCHMARK(BM_ShortcutDictation)->ArgName("cleanup")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One buffer's levels from the capture thread to the level history, while listening.
void BM_LevelReport(benchmark::State& state) {
    Controller controller(false);
    // The dictation starts once, outside the timed loop, so each iteration times only one report
    // and the drain that delivers it.
    controller.model->start(true);
    controller.executor.runUntilIdle();
    const std::vector<float> levels{0.2f, 0.4f, 0.3f, 0.1f};
    for (auto _ : state) {
        controller.microphone->reportLevels(levels, 0.085);
        controller.executor.runUntilIdle();
    }
    benchmark::DoNotOptimize(controller.model->levels().samples().size());
    // Cancels and drains before the Controller is destroyed, so the dictation does not stay in its
    // listening state.
    controller.model->cancel();
    controller.executor.runUntilIdle();
}
BENCHMARK(BM_LevelReport);

}  // namespace

BENCHMARK_MAIN();
