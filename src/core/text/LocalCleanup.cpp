/*
 * Cleans a finished transcript with the local model while always keeping a deterministic answer
 * ready. clean() packs its arguments into a CleanupJob and runCleanup() handles the cheap exits:
 * cancellation, an empty or over-long transcript, a fast policy result, or an unavailable model.
 * Otherwise it spawns generate() and expire() on the caller's executor, and these race the
 * caller's cancellation to settle one shared Completion. LocalCleanupSession makes and prewarms a
 * session for the expected profile while the user speaks, and hands it to the next clean() only if
 * the final transcript keeps that profile.
 */
#include "core/text/LocalCleanup.h"

#include "core/async/Completion.h"
#include "core/async/Sleep.h"
#include "core/async/Spawn.h"
#include "core/common/PlatformTexts.h"
#include "core/text/CleanupPolicy.h"
#include "core/text/DictationFormatting.h"
#include "core/text/Unicode.h"

#include <stdexcept>
#include <utility>

namespace ovrin {

namespace {

// The notices travel in the CleanupResult beside the text that was returned instead of the model's
// edit.
constexpr std::string_view longRecordingNotice = "Long recording: kept the original transcription without cleanup.";
constexpr std::string_view unavailableNotice = "Cleanup wasn’t available. Kept the original transcription.";
constexpr std::string_view rejectedNotice = "Kept your original wording because cleanup changed or dropped details.";
constexpr std::string_view tooLongNotice = "Cleanup took too long. Kept the original transcription.";

// The shared box of one cleanup: the generation, the timer and the caller's cancellation race
// to it, and the first result delivered is the one returned.
using CleanupRace = async::Completion<CleanupResult>;

// Everything one cleanup needs, owned by value: the generation task may outlive the call that
// started it (the loser of the race is cancelled, never awaited).
struct CleanupJob {
    std::string transcript;
    std::vector<std::string> vocabulary;
    std::optional<std::string> instructions;
    std::shared_ptr<LanguageModel> model;
    // When set, runModel answers with this session instead of making a new one from the
    // instructions.
    std::shared_ptr<LanguageModelSession> preparedSession;
    LocalCleanup::DraftHandler onDraft;
    // The transcript through the list rule, which the profile choice needs too.
    std::string formatted;
    // The transcript with only the deterministic rules applied, and what that amounts to.
    std::string fallbackText;
    // Set by runCleanup before any path that can return fallback().
    CleanupOutcome fallbackOutcome = CleanupOutcome::skipped;

    CleanupResult fallback(std::string_view notice) const {
        return {fallbackText, std::string(notice), fallbackOutcome};
    }
    // The original transcript with no rule applied. Used for caller cancellation and blank input,
    // where not even the deterministic rules run.
    CleanupResult untouched() const { return {transcript, std::nullopt, CleanupOutcome::skipped}; }
};

struct Request {
    ModelOutputType type;
    bool includeSchemaInPrompt;
};

// With custom instructions the model always answers in plain text, with the schema in the prompt.
// The list and prose profiles get structured answers, and their schema is not repeated in the
// prompt.
Request requestFor(CleanupPrompt::Profile profile, bool customInstructions) {
    if (customInstructions) return {ModelOutputType::editedDictation, true};
    switch (profile) {
    case CleanupPrompt::Profile::list: return {ModelOutputType::dictatedList, false};
    case CleanupPrompt::Profile::prose: return {ModelOutputType::editedProse, false};
    case CleanupPrompt::Profile::correction: return {ModelOutputType::editedDictation, true};
    }
    // Reached only for a profile value outside the enumeration.
    return {ModelOutputType::editedDictation, true};
}

// Trims each paragraph, drops the empty ones and joins the rest with a blank line. For example {"
// Hi ", "", "Bye"} becomes "Hi\n\nBye".
std::string joinParagraphs(const std::vector<std::string>& paragraphs) {
    std::string joined;
    for (const auto& paragraph : paragraphs) {
        auto text = unicode::trimmed(paragraph);
        if (text.empty()) continue;
        if (!joined.empty()) joined += "\n\n";
        joined += text;
    }
    return joined;
}

// The model's answer as text. An answer of another shape than the one asked for is a model
// failure like any other.
std::string assemble(const ModelOutput& output, ModelOutputType asked, bool numbered) {
    // Comparing the variant index to the enumerator needs ModelOutputType's enumerators in the
    // same order as ModelOutput's alternatives. The thrown error ends in generate's catch-all,
    // like any other model failure.
    if (output.index() != static_cast<std::size_t>(asked))
        throw std::runtime_error("the model answered with another output type");
    if (auto* list = std::get_if<DictatedList>(&output)) return renderDictatedList(*list, numbered);
    if (auto* prose = std::get_if<EditedProse>(&output)) return joinParagraphs(prose->paragraphs);
    return unicode::trimmed(std::get<EditedDictation>(output).text);
}

// The profile is judged on both the raw and the list-formatted transcript. The prompt starts with
// promptPrefix, the same text LocalCleanupSession::prepare prewarms, so a prepared session can
// reuse that work.
async::Task<std::string> runModel(const CleanupJob& job) {
    const auto profile = CleanupPrompt::profile(job.transcript, job.formatted);
    const bool custom = job.instructions.has_value();
    auto session = job.preparedSession;
    if (!session) session = job.model->makeSession(custom ? *job.instructions : CleanupPrompt::instructions(profile));

    const auto request = requestFor(profile, custom);
    std::string prompt = std::string(LocalCleanup::promptPrefix) + job.transcript;
    GenerationOptions options;
    options.greedy = true;
    options.maximumResponseTokens = 2048;
    auto output = co_await session->respond(std::move(prompt), request.type, request.includeSchemaInPrompt, options);

    auto text = assemble(output, request.type, CleanupPrompt::isNumberedListing(job.formatted));
    // Once the model answers, the race may already be lost to the timer or to the caller. The
    // check stops onDraft from reporting a draft that will never be returned.
    auto& task = co_await async::thisTask();
    task.throwIfCancelled();
    if (job.onDraft) job.onDraft(text);
    co_return DictationFormatting::preferredSpellings(text, job.vocabulary);
}

async::Task<void> generate(std::shared_ptr<CleanupRace> race, std::shared_ptr<const CleanupJob> job) {
    // A task cancelled before it starts still settles the race rather than leaving it without a
    // value.
    auto& task = co_await async::thisTask();
    if (task.isCancelled()) {
        race->finishValue(job->fallback(unavailableNotice));
        co_return;
    }
    std::optional<std::string> candidate;
    try {
        auto text = co_await runModel(*job);
        candidate = std::move(text);
    } catch (...) {
        // Refusals, unreachable servers, undecodable answers and cancellation all end the same
        // way: the user keeps what they said.
    }
    // A cancellation that arrives after runModel finished still discards the candidate.
    if (!candidate || task.isCancelled()) {
        race->finishValue(job->fallback(unavailableNotice));
        co_return;
    }
    // Only a candidate that CleanupPolicy accepts against the original transcript is used; any
    // other falls back with the rejected notice.
    if (!CleanupPolicy::accept(*candidate, job->transcript)) {
        race->finishValue(job->fallback(rejectedNotice));
        co_return;
    }
    auto text = DictationFormatting::apply(*candidate);
    // The comparison is against the trimmed transcript. "  hello " cleaned to "hello" counts as
    // unchanged, not changed.
    const auto outcome =
        text == unicode::trimmed(job->transcript) ? CleanupOutcome::unchanged : CleanupOutcome::changed;
    race->finishValue(CleanupResult{std::move(text), std::nullopt, outcome});
}

// The timer side of the race. Its sleep is cancelled once generation wins or the caller cancels,
// and it then exits without delivering anything.
async::Task<void> expire(std::shared_ptr<CleanupRace> race, std::shared_ptr<const CleanupJob> job,
                         std::chrono::seconds budget, async::TaskHandle<void> generation) {
    try {
        co_await async::sleep(budget);
    } catch (const CancellationError&) {
        co_return;
    }
    // The time-out fallback is delivered before generation is cancelled, so the fallback's notice
    // is the one the caller sees.
    race->finishValue(job->fallback(tooLongNotice));
    generation.cancel();
}

// Cancellation is rethrown so runCleanup can return the transcript untouched. Any other failure of
// the check counts as the model being unavailable.
async::Task<bool> modelIsAvailable(LanguageModel& model) {
    try {
        const bool available = co_await model.checkAvailability();
        co_return available;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        co_return false;
    }
}

// The order matters. Blank input returns before any rule runs, and the fallback is computed before
// the first exit that returns it, so even an over-long transcript gets list formatting and
// vocabulary spellings.
async::Task<CleanupResult> runCleanup(CleanupJob job) {
    auto& caller = co_await async::thisTask();
    if (caller.isCancelled()) co_return job.untouched();
    if (unicode::trimmed(job.transcript).empty()) co_return job.untouched();

    job.formatted = DictationFormatting::apply(job.transcript);
    job.fallbackText = DictationFormatting::preferredSpellings(job.formatted, job.vocabulary);
    // skipped means the deterministic rules left the transcript exactly as it was.
    job.fallbackOutcome = job.fallbackText == job.transcript ? CleanupOutcome::skipped : CleanupOutcome::changed;

    if (job.transcript.size() > LocalCleanup::maximumTranscriptBytes) co_return job.fallback(longRecordingNotice);
    // The fast policy result is used only without custom instructions, because those always need
    // the model.
    if (!job.instructions) {
        auto fast = CleanupPolicy::fastResult(job.transcript, job.vocabulary);
        if (fast) co_return std::move(*fast);
    }

    bool available = false;
    try {
        available = co_await modelIsAvailable(*job.model);
    } catch (const CancellationError&) {
        co_return job.untouched();
    }
    if (!available) co_return job.fallback(PlatformTexts::cleanupModelNotReady);

    // The budget is read before job is moved into the shared pointer.
    const auto budget = CleanupPolicy::completionBudget(job.transcript);
    // A shared const job keeps the transcript and fallback alive for both tasks and the
    // cancellation handler, whichever of them finishes last.
    auto shared = std::make_shared<const CleanupJob>(std::move(job));
    auto race = CleanupRace::make();
    auto& executor = caller.executor();
    auto generation = async::spawn(executor, generate(race, shared));
    // The timer gets the generation handle so that, on expiry, it can cancel the model call it
    // replaces.
    auto timer = async::spawn(executor, expire(race, shared, budget, generation));

    // The handler must not block: it only cancels and posts; the posted job settles the race.
    auto registration = caller.onCancellation([generation, timer, race, shared, &executor] {
        generation.cancel();
        timer.cancel();
        executor.post([race, shared] { race->finishValue(shared->untouched()); });
    });
    // The registration is dropped right after the race settles, so a later cancellation of the
    // caller posts nothing. Both tasks are then cancelled: the winner has already finished, and
    // the loser stops.
    auto result = co_await race->wait();
    registration.reset();
    generation.cancel();
    timer.cancel();
    co_return result;
}

}  // namespace

// Items are trimmed and numbered from 1, or given "- ". Introduction, items and closing are
// trimmed, and the non-empty ones are joined with blank lines. For example intro "Buy:", items
// {"eggs", " milk "}, numbered and no closing give "Buy:\n\n1. eggs\n2. milk".
std::string renderDictatedList(const DictatedList& list, bool numbered) {
    std::string items;
    for (std::size_t index = 0; index < list.items.size(); ++index) {
        if (index > 0) items += '\n';
        items += numbered ? std::to_string(index + 1) + ". " : std::string("- ");
        items += unicode::trimmed(list.items[index]);
    }
    std::string rendered;
    for (const auto& block :
         {unicode::trimmed(list.introduction), unicode::trimmed(items), unicode::trimmed(list.closing)}) {
        if (block.empty()) continue;
        if (!rendered.empty()) rendered += "\n\n";
        rendered += block;
    }
    return rendered;
}

LocalCleanup::LocalCleanup(std::shared_ptr<LanguageModel> model) : model_(std::move(model)) {}

async::Task<CleanupResult> LocalCleanup::clean(std::string transcript, std::vector<std::string> vocabulary,
                                               std::optional<std::string> instructions, DraftHandler onDraft) const {
    CleanupJob job;
    job.transcript = std::move(transcript);
    job.vocabulary = std::move(vocabulary);
    job.instructions = std::move(instructions);
    job.model = model_;
    job.onDraft = std::move(onDraft);
    return runCleanup(std::move(job));
}

// instructions stays empty here, so runModel picks the request from the profile and answers with
// the prepared session if it has one.
async::Task<CleanupResult> LocalCleanup::clean(std::string transcript, std::vector<std::string> vocabulary,
                                               std::shared_ptr<LanguageModelSession> preparedSession,
                                               DraftHandler onDraft) const {
    CleanupJob job;
    job.transcript = std::move(transcript);
    job.vocabulary = std::move(vocabulary);
    job.model = model_;
    job.preparedSession = std::move(preparedSession);
    job.onDraft = std::move(onDraft);
    return runCleanup(std::move(job));
}

LocalCleanupSession::LocalCleanupSession(std::shared_ptr<LanguageModel> model, std::string_view transcript)
    : cleanup_(std::move(model)) {
    prepare(transcript);
}

// Returns early for a transcript too long to be cleaned, for an unchanged profile that already has
// a session, or when the model is last known to be unavailable. A new profile replaces the held
// session. The prewarm uses the same prefix runModel puts at the start of its prompt.
void LocalCleanupSession::prepare(std::string_view transcript) {
    if (transcript.size() > LocalCleanup::maximumTranscriptBytes) return;
    const auto profile = CleanupPrompt::profile(transcript);
    if (prepared_ && prepared_->profile == profile) return;
    if (!cleanup_.model()->lastKnownAvailable()) return;
    auto session = cleanup_.model()->makeSession(CleanupPrompt::instructions(profile));
    session->prewarm(std::string(LocalCleanup::promptPrefix));
    prepared_ = Prepared{profile, std::move(session)};
}

async::Task<CleanupResult> LocalCleanupSession::clean(std::string transcript, std::vector<std::string> vocabulary,
                                                      LocalCleanup::DraftHandler onDraft) {
    std::shared_ptr<LanguageModelSession> session;
    // The profile is judged again on the final transcript. A stale session is dropped rather than
    // used with the wrong instructions, and prepared_ is cleared either way.
    if (prepared_ && prepared_->profile == CleanupPrompt::profile(transcript)) session = prepared_->session;
    prepared_.reset();
    return cleanup_.clean(std::move(transcript), std::move(vocabulary), std::move(session), std::move(onDraft));
}

std::optional<CleanupPrompt::Profile> LocalCleanupSession::preparedProfile() const {
    if (!prepared_) return std::nullopt;
    return prepared_->profile;
}

}  // namespace ovrin
