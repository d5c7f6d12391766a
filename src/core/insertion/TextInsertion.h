#pragma once

#include "core/async/Executor.h"
#include "core/async/Spawn.h"
#include "core/async/Task.h"
#include "core/insertion/AccessibilityReading.h"
#include "core/insertion/DictationEditAnchor.h"
#include "core/insertion/InsertionSafety.h"
#include "core/insertion/PasteSending.h"
#include "core/insertion/Pasteboard.h"
#include "core/insertion/PasteboardLease.h"
#include "core/insertion/TextInserting.h"
#include "core/log/DiagnosticLog.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// The log category of every paste that was refused, one line each with its reason; never the text.
inline constexpr std::string_view insertionLogCategory = "insertion";

// Puts a finished dictation into the field that had focus when the dictation began, and nowhere
// else: the destination is captured at the start, checked again in full before the paste, and
// any difference leaves the text for the user to copy. The text always goes in through the
// clipboard and one paste keystroke, never as typed characters; the user's clipboard is lent for
// that paste and given back. After a paste the field is watched for the user's corrections.
//
// Main executor only. Must be owned by a std::shared_ptr: the correction watch holds it weakly.
class TextInsertion final : public TextInserting, public std::enable_shared_from_this<TextInsertion> {
public:
    // `primary` is the selection X terminals paste with Shift+Insert; without one, those
    // terminals get no paste and the text waits to be copied.
    TextInsertion(async::Executor& executor, std::shared_ptr<AccessibilityReading> accessibility,
                  std::shared_ptr<PasteSending> sender, std::shared_ptr<Pasteboard> pasteboard,
                  std::shared_ptr<DiagnosticLog> log, std::shared_ptr<Pasteboard> primary = nullptr);

    // How long after the key press the destination is read a second time.
    static constexpr async::Duration captureSettling = std::chrono::milliseconds(200);

    async::Task<std::optional<Target>> capture() override;
    async::Task<std::optional<std::string>> insert(std::string text, std::optional<Target> into, UserEdited userEdited,
                                                   std::vector<std::string> ownCapitals) override;
    void cancelLearning() override;
    bool giveBackClipboard() override;

private:
    // The destination's application and field as they are now, and how they compare with the target.
    struct DestinationNow {
        std::optional<AccessibilityReading::FocusedField> field;
        std::optional<std::string> text;  // none when unreadable or secure
        std::optional<TextInsertionTarget::Range> selection;
        InsertionSafety::Facts facts;
    };

    async::Task<DestinationNow> look(const Target& target, bool userEdited);
    // The look right before the paste keys; `refusal` says why it failed.
    async::Task<bool> lastLook(Target target, UserEdited userEdited,
                               std::shared_ptr<std::optional<std::string_view>> refusal);
    // Lends the clipboard to `text` and sends the paste keystroke to the target's window. None
    // when sent, otherwise the user-facing reason; nothing is left on the clipboard when it was
    // not sent.
    async::Task<std::optional<std::string>> paste(std::string text, Target target, std::optional<bool> terminal,
                                                  UserEdited userEdited);
    void watchCorrections(DictationEditAnchor anchor, std::int32_t pid,
                          std::shared_ptr<const TextInsertionTarget::Element> field);

    async::Executor& executor_;
    std::shared_ptr<AccessibilityReading> accessibility_;
    std::shared_ptr<PasteSending> sender_;
    std::shared_ptr<Pasteboard> pasteboard_;
    std::shared_ptr<DiagnosticLog> log_;
    std::shared_ptr<Pasteboard> primary_;
    Logger insertionLog_;
    Logger learningLog_;
    // The latest paste's lease, restored by its own timer or by the next paste, whichever is first.
    std::shared_ptr<PasteboardLease> clipboardLease_;
    // The PRIMARY selection's, for the paste of an X terminal.
    std::shared_ptr<PasteboardLease> primaryLease_;
    async::TaskHandle<> learning_;
};

}  // namespace ovrin
