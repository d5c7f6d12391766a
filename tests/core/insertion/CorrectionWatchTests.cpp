/*
 * Runs the inserter's correction watch end to end in virtual time. The fixture inserts a
 * dictation, the scripted editor shows the paste, and each test changes the field, the focus or
 * the inserter between advanceTo calls. The checks cover the words passed to onCorrection with
 * their times, the lines of the learning log, and whether focused-field reads stop once the watch
 * has ended. Stop lines wrap the observation's own reasons as "Capture stopped: <reason>.", while
 * focus and read failures have lines of their own.
 */
#include "InsertionFixture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ovrin {
namespace {

using testing::FakeElement;
using testing::InsertionFixture;

// Each watch in these tests logs the waiting line first.
const std::string waitingLine = "Waiting to confirm dictated paste.";
const std::string detected = "Correction detected; requesting vocabulary update.";
const std::string cancelled = "Capture cancelled by a new recording or context change.";
const std::string focusChanged = "Capture stopped: focus, access, or secure input changed.";
const std::string unreadable = "Capture stopped: editor text or selection is unavailable.";

// "meet Jon at noon." dictated at t = 0 after "Hi Ana, "; the editor shows the paste at once,
// with the caret after it, and the user's corrections come from the tests.
class CorrectionWatchTest : public InsertionFixture {
public:
    void SetUp() override {
        // Plays the editor: whatever was pasted lands after the prefix with the caret at the end,
        // so the paste is visible on the first poll.
        sender->landed = [this](const std::string& pasted) { type("Hi Ana, " + pasted); };
        // Keeps each learned word with the virtual time it was reported, for the timing check.
        inserter->onCorrection = [this](const std::string& term) { learned.emplace_back(term, now()); };
        ASSERT_EQ(insert("meet Jon at noon.", capture()), std::nullopt);
    }

    // The field now reads `text`, with the caret at its end (ASCII here, so bytes are units).
    void type(const std::string& text) {
        field().text = text;
        field().selection = Range{static_cast<std::int64_t>(text.size()), 0};
    }

    std::vector<std::pair<std::string, double>> learned;
};

TEST_F(CorrectionWatchTest, LearnsTheWordTheUserRetypedOnceTheEditSettles) {
    advanceTo(insertedAt + 1.0);
    // The user selects "Jon" and types "John" between two polls.
    field().text = "Hi Ana, meet John at noon.";
    field().selection = Range{17, 0};

    advanceTo(insertedAt + 3.0);
    EXPECT_TRUE(learned.empty()) << "the edit, first seen at 1.05 s, has not stood still for 2 s";
    advanceTo(insertedAt + 3.2);
    ASSERT_EQ(learned.size(), 1U);
    EXPECT_EQ(learned[0].first, "John");
    // Reported at the 3.15 s poll, the first one at least 2 s after the edit was first seen at
    // 1.05 s.
    EXPECT_NEAR(learned[0].second, insertedAt + 3.15, 1e-9);

    // Select all: the selection reaches outside the dictation.
    field().selection = Range{0, 26};
    advanceTo(insertedAt + 4.0);
    // Detection and the stop each add one line; the selection {0, 26} takes in the prefix, outside
    // the span.
    EXPECT_EQ(learningLog(),
              (std::vector<std::string>{waitingLine, detected,
                                        "Capture stopped: selection or text left the dictated span."}));

    // An ended watch no longer reads the focused field, so the count stays put over the following
    // seconds.
    const auto reads = accessibility->focusedReads;
    advanceTo(insertedAt + 10);
    EXPECT_EQ(accessibility->focusedReads, reads) << "the watch has ended";
}

TEST_F(CorrectionWatchTest, EndsWithTheReasonOfItsObservation) {
    struct Case {
        const char* name;
        std::function<void(CorrectionWatchTest&)> act;  // at 0.5 s, after the paste was confirmed
        double until;
        std::string ending;
    };
    // Focus, access and secure-input changes share one stop line, and unreadable text or selection
    // share another. A selection that becomes unreadable ends the watch here, although an
    // observation on its own can track without one.
    const std::vector<Case> cases = {
        {"the user types on after the dictation", [](auto& t) { t.type("Hi Ana, meet Jon at noon. Bye"); }, 3.0,
         "Capture stopped: edit was not a supported word replacement."},
        {"the user edits the text before the dictation", [](auto& t) { t.type("Hi Ann, meet Jon at noon."); }, 1.0,
         "Capture stopped: selection or text left the dictated span."},
        {"nothing happens for a minute", [](auto&) {}, 60.3, "Capture stopped: observation expired."},
        {"another application comes to the front", [](auto& t) { t.accessibility->frontmost = otherApplication; }, 1.0,
         focusChanged},
        {"focus moves to another field", [](auto& t) { t.field().element = std::make_shared<FakeElement>(2); }, 1.0,
         focusChanged},
        {"accessibility is turned off", [](auto& t) { t.accessibility->accessible = false; }, 1.0, focusChanged},
        {"the field becomes a password entry", [](auto& t) { t.field().secure = true; }, 1.0, focusChanged},
        {"the text cannot be read", [](auto& t) { t.field().text.reset(); }, 1.0, unreadable},
        {"the selection cannot be read", [](auto& t) { t.field().selection.reset(); }, 1.0, unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts clean: the previous watch is cancelled and drained, the log is cleared,
        // and the editor's field is reset to the bare prefix with the caret at 8 before a new
        // insertion.
        inserter->cancelLearning();
        executor.runUntilIdle();
        log->clear();
        accessibility->accessible = true;
        accessibility->frontmost = editor;
        accessibility->fields[editor] = testing::textField(1, "Hi Ana, ", Range{8, 0});
        const auto target = capture();
        const double start = now();
        ASSERT_EQ(insert("meet Jon at noon.", target), std::nullopt);

        advanceTo(start + 0.5);
        c.act(*this);
        // Only the waiting line may show 0.36 s before the deadline, so each ending is held to a
        // narrow window rather than merely being present by then.
        advanceTo(start + c.until - 0.36);
        EXPECT_EQ(learningLog(), std::vector<std::string>{waitingLine}) << "not before its time";
        advanceTo(start + c.until);
        EXPECT_EQ(learningLog(), (std::vector<std::string>{waitingLine, c.ending}));
        EXPECT_TRUE(learned.empty());
    }
}

TEST_F(CorrectionWatchTest, APasteTheEditorChangedIsNeverConfirmed) {
    inserter->cancelLearning();
    executor.runUntilIdle();
    log->clear();
    type("Hi Ana, ");
    // The editor turns the dictation into a capitalised sentence of its own.
    sender->landed = [this](const std::string&) { type("Hi Ana, Meet Jon at noon."); };
    ASSERT_EQ(insert("meet Jon at noon.", capture()), std::nullopt);
    const double start = now();

    // The confirmation deadline is 2 s after the insertion: still waiting at 1.9 s, ended by 2.1
    // s.
    advanceTo(start + 1.9);
    EXPECT_EQ(learningLog(), std::vector<std::string>{waitingLine});
    advanceTo(start + 2.1);
    EXPECT_EQ(learningLog(), (std::vector<std::string>{waitingLine, "Capture stopped: paste was not confirmed."}));
}

TEST_F(CorrectionWatchTest, CancellingEndsTheWatchWithALogLine) {
    advanceTo(0.5);
    inserter->cancelLearning();
    // The cancelled line is only checked once the executor has run everything queued.
    executor.runUntilIdle();
    EXPECT_EQ(learningLog(), (std::vector<std::string>{waitingLine, cancelled}));

    const auto reads = accessibility->focusedReads;
    advanceTo(5);
    EXPECT_EQ(accessibility->focusedReads, reads);
}

TEST_F(CorrectionWatchTest, ANewInsertionCancelsThePreviousWatch) {
    advanceTo(0.5);
    // A fresh field lets the second dictation anchor; starting it logs the first watch's
    // cancellation before its own waiting line.
    accessibility->fields[editor] = testing::textField(1, "Hi Ana, ", Range{8, 0});
    ASSERT_EQ(insert("meet Jon at noon.", capture()), std::nullopt);

    EXPECT_EQ(learningLog(), (std::vector<std::string>{waitingLine, cancelled, waitingLine}));
}

TEST_F(CorrectionWatchTest, EndsSilentlyOnceTheInserterIsGone) {
    advanceTo(0.5);
    field().text = "Hi Ana, meet John at noon.";
    // Without the inserter the watch ends quietly, with no more reads, no stop line and no learned
    // word, although a correction is already in the field.
    inserter.reset();
    const auto reads = accessibility->focusedReads;

    advanceTo(5);
    EXPECT_EQ(accessibility->focusedReads, reads);
    EXPECT_EQ(learningLog(), std::vector<std::string>{waitingLine});
    EXPECT_TRUE(learned.empty());
}

}  // namespace
}  // namespace ovrin
