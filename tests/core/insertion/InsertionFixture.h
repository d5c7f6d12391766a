#pragma once

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/insertion/TextInsertion.h"
#include "core/log/RecordingLog.h"

#include "InsertionFakes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ovrin::testing {

inline const std::string noDestination = "No insertion destination is available. Your result is ready to copy.";
inline const std::string destinationChanged =
    "The destination changed while you dictated. Your result is ready to copy.";
inline const std::string couldNotSend = "Couldn’t send Paste. Your result is ready to copy.";
inline const std::string couldNotPrepare = "Couldn’t prepare Paste safely. Your result is ready to copy.";

// A text inserter on the manual executor, in front of an editor (process 42) whose field 1 reads
// "Hi Ana, " with the caret at its end, and a user who has copied "Lunch at noon" before.
class InsertionFixture : public ::testing::Test {
public:
    static constexpr std::int32_t editor = 42;
    static constexpr std::int32_t otherApplication = 77;
    using Range = TextInsertionTarget::Range;

    InsertionFixture() {
        accessibility->frontmost = editor;
        accessibility->fields[editor] = textField(1, "Hi Ana, ", Range{8, 0});
        board->items = usersClipboard();
    }

    // Lets every watch and every clipboard timer end, so that no task is left suspended.
    void TearDown() override {
        if (inserter) inserter->cancelLearning();
        executor.advance(async::seconds(10));
    }

    static std::vector<PasteboardItem> usersClipboard() {
        return {PasteboardItem{{{"text/html", "<b>Lunch</b> at noon"}, {"text/plain", "Lunch at noon"}}}};
    }

    // What the user selected last, in the PRIMARY selection X terminals paste.
    static std::vector<PasteboardItem> usersSelection() {
        return {PasteboardItem{{{"text/plain", "selected by the user"}}}};
    }

    AccessibilityReading::FocusedField& field() { return accessibility->field(editor); }

    // An xterm in front, which pastes the PRIMARY selection; the user's own selection is on it.
    std::shared_ptr<ScriptedPasteboard> inFrontOfAnXTerminal() {
        auto primary = std::make_shared<ScriptedPasteboard>();
        primary->items = usersSelection();
        sender->xterm = true;
        sender->primary = primary;
        inserter = std::make_shared<TextInsertion>(executor, accessibility, sender, board, log, primary);
        field().terminal = true;
        return primary;
    }

    // The destination read at the key press, and again once the application settled.
    std::optional<TextInsertionTarget> capture() {
        auto handle = async::spawn(executor, inserter->capture());
        executor.runUntilIdle();
        executor.advance(TextInsertion::captureSettling);
        return handle.get();
    }
    // `userEdited` is what the key monitor says at first; `userTyped` may change it meanwhile.
    std::optional<std::string> insert(const std::string& text, const std::optional<TextInsertionTarget>& target,
                                      bool userEdited = false, std::vector<std::string> ownCapitals = {}) {
        userTyped = userEdited;
        insertedAt = now();
        auto handle = async::spawn(executor,
                                   inserter->insert(
                                       text, target, [this] { return userTyped; }, std::move(ownCapitals)));
        executor.runUntilIdle();
        return handle.get();
    }
    void advanceTo(double at) { executor.advance(async::seconds(at) - executor.now().time_since_epoch()); }
    double now() const { return std::chrono::duration<double>(executor.now().time_since_epoch()).count(); }
    std::vector<std::string> learningLog() const { return log->messages("vocabulary-capture"); }

    bool userTyped = false;
    // When the latest insertion began: the paste's timers run from then.
    double insertedAt = 0;
    async::ManualExecutor executor;
    std::shared_ptr<ScriptedAccessibility> accessibility = std::make_shared<ScriptedAccessibility>();
    std::shared_ptr<ScriptedPasteboard> board = std::make_shared<ScriptedPasteboard>();
    std::shared_ptr<ScriptedPasteSender> sender = std::make_shared<ScriptedPasteSender>(board);
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    std::shared_ptr<TextInsertion> inserter =
        std::make_shared<TextInsertion>(executor, accessibility, sender, board, log);
};

}  // namespace ovrin::testing
