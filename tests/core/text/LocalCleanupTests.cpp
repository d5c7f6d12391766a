/*
 * Tests LocalCleanup and LocalCleanupSession against a FakeLanguageModel whose script sets the
 * answer, error and delay, and which records the requests, sessions and prewarms it sees. Each
 * cleanup runs as a task spawned on a ManualExecutor, so nothing happens until the test advances
 * the clock or runs it idle. That lets time budgets and late answers be checked to the
 * millisecond. Results are compared whole, as text, optional notice and outcome, and most notice
 * strings are literal copies, so a reworded notice fails here.
 */
#include "FakeLanguageModel.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/common/PlatformTexts.h"
#include "core/text/CleanupPrompt.h"
#include "core/text/LocalCleanup.h"

#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::async;
using namespace std::chrono_literals;
using ovrin::test::FakeLanguageModel;

namespace ovrin {
// gtest calls this to print a CleanupResult when an expectation fails; the outcome name comes from
// an array indexed by the enum's integer value, so the array's order has to follow
// CleanupOutcome's enumerators.
void PrintTo(const CleanupResult& result, std::ostream* out) {
    static const char* outcomes[] = {"changed", "unchanged", "skipped"};
    *out << "{\"" << result.text << "\", " << (result.notice ? "\"" + *result.notice + "\"" : "no notice") << ", "
         << outcomes[static_cast<int>(result.outcome)] << "}";
}
}  // namespace ovrin

namespace {

// Only this notice is taken from PlatformTexts; the others are written out so the tests pin their
// exact wording.
const std::string notReady(PlatformTexts::cleanupModelNotReady);
const std::string unavailable = "Cleanup wasn’t available. Kept the original transcription.";
const std::string rejected = "Kept your original wording because cleanup changed or dropped details.";
const std::string tooLong = "Cleanup took too long. Kept the original transcription.";
const std::string longRecording = "Long recording: kept the original transcription without cleanup.";

class LocalCleanupTest : public ::testing::Test {
protected:
    // The fake runs its scripted delays on the test's executor, so advancing that clock is what
    // lets an answer arrive.
    LocalCleanupTest() : model(std::make_shared<FakeLanguageModel>()) { model->executor = &executor; }

    // Spawns a cleanup with no custom instructions; the returned handle stays pending until the
    // executor is advanced or run.
    TaskHandle<CleanupResult> clean(std::string transcript, std::vector<std::string> vocabulary = {},
                                    LocalCleanup::DraftHandler onDraft = {}) {
        LocalCleanup cleanup(model);
        return spawn(executor,
                     cleanup.clean(std::move(transcript), std::move(vocabulary), std::nullopt, std::move(onDraft)));
    }

    ManualExecutor executor;
    std::shared_ptr<FakeLanguageModel> model;
};

// One expected ending: available is whether the fake reports itself usable, and modelAsked is
// whether any request reached it.
struct Row {
    const char* name;
    std::string transcript;
    bool available;
    FakeLanguageModel::Script script;
    CleanupResult expected;
    bool modelAsked;
};

// One row per way a cleanup can end; the budget is never reached here.
class CleanupEnding : public LocalCleanupTest, public ::testing::WithParamInterface<Row> {};

TEST_P(CleanupEnding, EndsWithTheExpectedResult) {
    const Row& row = GetParam();
    model->available = row.available;
    model->script = row.script;
    auto handle = clean(row.transcript);
    // Half a second is below the shortest budget of one second, and none of these scripts has a
    // delay, so every row must be finished by now.
    executor.advance(500ms);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.get(), row.expected);
    // The not-ready and empty rows must finish without asking the model; every other row must ask
    // it.
    EXPECT_EQ(!model->requests.empty(), row.modelAsked);
}

// A spoken list that cleanup turns into a numbered list even without the model, as the
// ModelNotReady row expects.
const std::string list = "First, open the lid. Second, um, pour the water.";
const std::string listed = "1. Open the lid.\n2. Um, pour the water.";

// An edit that differs only in outer whitespace counts as unchanged yet returns the edit's text. A
// prose request answered with EditedDictation ends like a model error. A transcript of only
// whitespace, line separator included, is skipped with no notice and no request.
INSTANTIATE_TEST_SUITE_P(
    Rows, CleanupEnding,
    ::testing::Values(
        Row{"AcceptedEdit",
            "the demo went well",
            true,
            {.output = EditedProse{{"The demo went well."}}},
            {"The demo went well.", std::nullopt, CleanupOutcome::changed},
            true},
        Row{"AcceptedEditThatChangesNothingButSpace",
            "  the demo went well\n",
            true,
            {.output = EditedProse{{"the demo went well"}}},
            {"the demo went well", std::nullopt, CleanupOutcome::unchanged},
            true},
        Row{"RejectedEditThatDropsWords",
            "the demo went well",
            true,
            {.output = EditedProse{{"The demo."}}},
            {"the demo went well", rejected, CleanupOutcome::skipped},
            true},
        Row{"ModelError",
            "the demo went well",
            true,
            {.error = "context window exceeded"},
            {"the demo went well", unavailable, CleanupOutcome::skipped},
            true},
        Row{"AnswerOfAnotherShape",
            "the demo went well",
            true,
            {.output = EditedDictation{"The demo went well."}},
            {"the demo went well", unavailable, CleanupOutcome::skipped},
            true},
        Row{"ModelNotReadyStillFormatsTheList", list, false, {}, {listed, notReady, CleanupOutcome::changed}, false},
        Row{"EmptyTranscript", " \n\u2028", true, {}, {" \n\u2028", std::nullopt, CleanupOutcome::skipped}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// 6000 bytes is the largest transcript still sent: one byte more comes back as it was, with the
// long-recording notice and no request.
TEST_F(LocalCleanupTest, TranscriptsOverSixThousandBytesAreNotSentToTheModel) {
    std::string exact;
    while (exact.size() < 6000) exact += "the demo went well and ";
    // The repeated phrase is ASCII, so cutting it to 6000 bytes leaves exactly 6000 characters.
    exact.resize(6000);
    std::string over = exact + "s";

    auto skipped = clean(over);
    executor.advance(1s);
    EXPECT_EQ(skipped.get(), (CleanupResult{over, longRecording, CleanupOutcome::skipped}));
    EXPECT_TRUE(model->requests.empty());

    // The scripted error answers at once; one request plus the unavailable notice proves the
    // 6000-byte transcript reached the model.
    model->script.error = "busy";
    auto cleaned = clean(exact);
    executor.advance(10s);
    EXPECT_EQ(model->requests.size(), 1u);
    EXPECT_EQ(cleaned.get().notice, unavailable);
}

TEST_F(LocalCleanupTest, TimerFirstKeepsTheTranscriptAndIgnoresTheLateAnswer) {
    // ignoresCancellation makes the fake answer at 30 seconds even after cleanup has given up, so
    // the late answer can be checked to be ignored.
    model->script = {.delay = 30s, .output = EditedProse{{"The demo went well."}}, .ignoresCancellation = true};
    int drafts = 0;
    auto handle = clean("the demo went well", {}, [&](const std::string&) { ++drafts; });
    // At 999 ms the one-second budget has not run out, so the result must still be pending.
    executor.advance(seconds(0.999));
    EXPECT_FALSE(handle.isDone());
    executor.advance(1ms);  // a few words get the shortest budget, one second
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.get(), (CleanupResult{"the demo went well", tooLong, CleanupOutcome::skipped}));

    // Well past the 30-second delay the late answer has arrived, yet it made no draft and left the
    // finished result as it was.
    executor.advance(60s);
    EXPECT_EQ(model->answered, 1);  // the model did answer, too late
    EXPECT_EQ(drafts, 0);           // and its cancelled generation made no draft
    EXPECT_EQ(handle.get().notice, tooLong);
}

TEST_F(LocalCleanupTest, CallerCancellationReturnsTheTranscriptUntouchedAtOnce) {
    // The one-hour delay keeps the model busy far beyond the 100 ms at which the caller cancels.
    model->script = {.delay = 1h, .output = EditedProse{{"x"}}, .ignoresCancellation = true};
    auto racing = clean("the demo went well");
    executor.advance(100ms);
    racing.cancel();
    // Cancellation must finish the task without waiting for the model, handing back the transcript
    // with no notice.
    executor.runUntilIdle();
    ASSERT_TRUE(racing.isDone());
    EXPECT_EQ(racing.get(), (CleanupResult{"the demo went well", std::nullopt, CleanupOutcome::skipped}));
    // Lets the fake's ignored answer play out before the second case, so it cannot land in it.
    executor.advance(2h);

    // The task cancels itself before calling clean, so cleanup must see the cancellation up front
    // and send no request.
    auto alreadyCancelled = spawn(executor, [](std::shared_ptr<FakeLanguageModel> fake) -> Task<CleanupResult> {
        auto& task = co_await thisTask();
        task.cancel();
        LocalCleanup cleanup(fake);
        std::string transcript = "the demo went well";
        std::vector<std::string> vocabulary;
        auto result = co_await cleanup.clean(std::move(transcript), std::move(vocabulary));
        co_return result;
    }(model));
    executor.runUntilIdle();
    EXPECT_EQ(alreadyCancelled.get(), (CleanupResult{"the demo went well", std::nullopt, CleanupOutcome::skipped}));
    EXPECT_EQ(model->requests.size(), 1u);  // only the first cleanup reached the model
}

TEST_F(LocalCleanupTest, AsksForTheOutputTypeOfTheProfileWithTheUntrimmedTranscript) {
    // Each transcript maps through CleanupPrompt::profile to an output type; of these, only the
    // EditedDictation case puts the schema in the prompt.
    struct Case {
        std::string transcript;
        ModelOutputType type;
        bool schemaInPrompt;
        ModelOutput answer;
    };
    const std::vector<Case> cases = {
        {"the demo went well ", ModelOutputType::editedProse, false, EditedProse{{"The demo went well."}}},
        {"Meet me Sunday no sorry Saturday at noon", ModelOutputType::editedDictation, true,
         EditedDictation{"Meet me Saturday at noon."}},
        {"My packing list is a raincoat wool socks and a charger", ModelOutputType::dictatedList, false,
         DictatedList{"My packing list:", {"A raincoat", "Wool socks", "A charger"}, ""}},
    };
    for (const auto& c : cases) {
        // Cleared so each case counts only its own request.
        model->requests.clear();
        model->script = {.output = c.answer};
        auto handle = clean(c.transcript);
        executor.advance(10s);
        ASSERT_EQ(model->requests.size(), 1u) << c.transcript;
        const auto& request = model->requests.front();
        // The prompt carries the transcript untrimmed: the first case keeps its trailing space.
        EXPECT_EQ(request.prompt, "Edit this transcript as dictated content:\n\n" + c.transcript);
        EXPECT_EQ(request.type, c.type) << c.transcript;
        EXPECT_EQ(request.includeSchemaInPrompt, c.schemaInPrompt) << c.transcript;
        EXPECT_EQ(request.instructions, CleanupPrompt::instructions(CleanupPrompt::profile(c.transcript)));
        EXPECT_TRUE(request.options.greedy);
        EXPECT_EQ(request.options.maximumResponseTokens, 2048);
    }
}

TEST_F(LocalCleanupTest, DraftIsTheAssembledTextBeforeVocabularySpellings) {
    // The paragraphs are trimmed, the empty one dropped and the rest joined by a blank line,
    // giving "we shipped ovrin today\n\nthanks".
    model->script = {.output = EditedProse{{"  we shipped ovrin today ", "", "thanks"}}};
    std::vector<std::string> drafts;
    auto handle = clean("we shipped ovrin today new paragraph thanks", {"Ovrin"},
                        [&](const std::string& draft) { drafts.push_back(draft); });
    executor.advance(10s);
    // The draft handler runs once, with the text before the vocabulary casing turns "ovrin" into
    // "Ovrin"; only the final result carries that spelling.
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts.front(), "we shipped ovrin today\n\nthanks");
    EXPECT_EQ(handle.get().text, "we shipped Ovrin today\n\nthanks");
}

// With custom instructions the profile is bypassed: the instructions go out verbatim and the
// requested type is editedDictation.
TEST_F(LocalCleanupTest, CustomInstructionsAlwaysAskForEditedDictation) {
    model->script = {.output = EditedDictation{"The demo went well."}};
    LocalCleanup cleanup(model);
    auto handle = spawn(executor, cleanup.clean("the demo went well", {}, std::string("Be terse.")));
    executor.advance(10s);
    ASSERT_EQ(model->requests.size(), 1u);
    EXPECT_EQ(model->requests.front().instructions, "Be terse.");
    EXPECT_EQ(model->requests.front().type, ModelOutputType::editedDictation);
    EXPECT_EQ(handle.get().text, "The demo went well.");
}

TEST_F(LocalCleanupTest, APreparedSessionIsUsedOnlyForItsOwnProfileAndOnlyOnce) {
    // Built with an empty transcript, the session makes no model session until prepare is called.
    LocalCleanupSession session(model, "");
    // Preparing makes a model session for the transcript's profile and prewarms it with the
    // prompt's fixed prefix.
    session.prepare("we need to talk about the demo");
    ASSERT_EQ(session.preparedProfile(), CleanupPrompt::Profile::prose);
    // The longer transcript still has the prose profile, so the prepared session is kept and no
    // second one is made.
    session.prepare("we need to talk about the demo tomorrow");  // same profile: nothing new
    EXPECT_EQ(model->sessionsMade.size(), 1u);
    EXPECT_EQ(model->prewarms, (std::vector<std::string>{"Edit this transcript as dictated content:\n\n"}));

    // The final transcript turned out to be a list: a fresh list session is made instead.
    const std::string final = "My packing list is a raincoat wool socks and a charger";
    model->script = {.output = DictatedList{"My packing list:", {"A raincoat", "Wool socks", "A charger"}, ""}};
    // clean drops the prepared profile at once, before its task has run; a list transcript cannot
    // use the prose session, so a list session is made fresh.
    auto handle = spawn(executor, session.clean(final, {}));
    EXPECT_FALSE(session.preparedProfile().has_value());
    executor.advance(10s);
    ASSERT_EQ(model->sessionsMade.size(), 2u);
    EXPECT_EQ(model->sessionsMade.back(), CleanupPrompt::instructions(CleanupPrompt::Profile::list));
    EXPECT_EQ(handle.get().text, "My packing list:\n\n- A raincoat\n- Wool socks\n- A charger");

    // Prepared for the right profile, the warmed session answers and no other is made.
    session.prepare("the demo went well");
    model->script = {.output = EditedProse{{"The demo went well."}}};
    auto second = spawn(executor, session.clean("the demo went well", {}));
    executor.advance(10s);
    EXPECT_EQ(model->sessionsMade.size(), 3u);
    EXPECT_EQ(second.get().text, "The demo went well.");
}

// Neither a model that is down at construction nor a 6001-byte transcript, one past the cap, leads
// to a prepared session.
TEST_F(LocalCleanupTest, NothingIsPreparedWhileTheModelIsDownOrTheTranscriptTooLong) {
    model->available = false;
    LocalCleanupSession session(model, "the demo went well");
    EXPECT_FALSE(session.preparedProfile());
    model->available = true;
    session.prepare(std::string(6001, 'a'));
    EXPECT_FALSE(session.preparedProfile());
    EXPECT_TRUE(model->sessionsMade.empty());
}

// The flag picks numbers over bullets; items and closing are trimmed, an empty introduction is
// left out along with its blank line, an empty item keeps its number, and an all-empty list
// renders as "".
TEST(RenderDictatedList, NumbersOrBulletsItemsBetweenIntroductionAndClosing) {
    const DictatedList packing{"My packing list:", {"A raincoat", "Wool socks", "A charger"}, ""};
    EXPECT_EQ(renderDictatedList(packing, false), "My packing list:\n\n- A raincoat\n- Wool socks\n- A charger");
    const DictatedList steps{"", {" Open the lid. ", "", "Pour the water."}, " Enjoy. "};
    EXPECT_EQ(renderDictatedList(steps, true), "1. Open the lid.\n2. \n3. Pour the water.\n\nEnjoy.");
    EXPECT_EQ(renderDictatedList(DictatedList{}, true), "");
}

}  // namespace
