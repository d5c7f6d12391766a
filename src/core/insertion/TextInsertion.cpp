#include "core/insertion/TextInsertion.h"

#include "core/insertion/ContentDigest.h"
#include "core/insertion/CorrectionWatch.h"
#include "core/insertion/InsertionSafety.h"
#include "core/insertion/LeaseRestore.h"
#include "core/text/Unicode.h"

#include <exception>
#include <utility>

namespace ovrin {

namespace {

constexpr std::string_view noDestination = "No insertion destination is available. Your result is ready to copy.";
constexpr std::string_view destinationChanged =
    "The destination changed while you dictated. Your result is ready to copy.";
constexpr std::string_view couldNotSend = "Couldn’t send Paste. Your result is ready to copy.";
constexpr std::string_view couldNotPrepare = "Couldn’t prepare Paste safely. Your result is ready to copy.";

using FocusedField = AccessibilityReading::FocusedField;
using Range = TextInsertionTarget::Range;

// The field's text, unless it is a password entry, whose text is never looked at.
std::optional<std::string> readableText(const std::optional<FocusedField>& field) {
    if (!field || field->secure) return std::nullopt;
    return field->text;
}

bool sameField(const AccessibilityReading& accessibility, const TextInsertionTarget& target,
               const std::optional<FocusedField>& current) {
    if (target.field && current) return accessibility.sameElement(*target.field, *current->element);
    return !target.field && !current;
}

bool sameContent(const TextInsertionTarget& target, const std::optional<std::string>& currentText) {
    if (!target.contentDigest) return true;
    return currentText && contentDigest(*currentText) == *target.contentDigest;
}

std::optional<DictationEditAnchor> anchorFor(const std::optional<std::string>& fieldText,
                                             const std::optional<Range>& selection, const std::string& inserted) {
    if (!fieldText || !selection) return std::nullopt;
    return DictationEditAnchor::make(unicode::toUtf16(*fieldText), *selection, unicode::toUtf16(inserted));
}

}  // namespace

TextInsertion::TextInsertion(async::Executor& executor, std::shared_ptr<AccessibilityReading> accessibility,
                             std::shared_ptr<PasteSending> sender, std::shared_ptr<Pasteboard> pasteboard,
                             std::shared_ptr<DiagnosticLog> log)
    : executor_(executor), accessibility_(std::move(accessibility)), sender_(std::move(sender)),
      pasteboard_(std::move(pasteboard)), log_(std::move(log)),
      learningLog_(log_ ? Logger(*log_, std::string(dictationLogSubsystem), std::string(vocabularyCaptureLogCategory))
                        : Logger()) {}

async::Task<std::optional<TextInsertion::Target>> TextInsertion::capture() {
    const bool permitted = co_await accessibility_->available();
    if (!permitted) co_return std::nullopt;
    const auto frontmost = co_await accessibility_->frontmostProcess();
    if (!frontmost || *frontmost == accessibility_->ownProcess()) co_return std::nullopt;
    const std::int32_t pid = *frontmost;

    const auto field = co_await accessibility_->focusedField(pid);
    Target target;
    target.pid = pid;
    // An application that reports no focused element can still take a paste.
    if (!field) co_return target;
    // A password field is never a destination.
    if (field->secure) co_return std::nullopt;
    target.field = field->element;
    target.selection = field->selection;
    if (field->text) target.contentDigest = contentDigest(*field->text);
    co_return target;
}

async::Task<std::optional<std::string>> TextInsertion::insert(std::string text, std::optional<Target> into,
                                                              bool userEdited) {
    cancelLearning();
    const bool permitted = co_await accessibility_->available();
    if (!permitted || !into) co_return std::string(noDestination);
    const std::int32_t pid = into->pid;

    const auto current = co_await accessibility_->focusedField(pid);
    const auto frontmost = co_await accessibility_->frontmostProcess();
    const auto currentText = readableText(current);
    const auto currentSelection = current ? current->selection : std::nullopt;
    const bool safe = InsertionSafety::canInsert(
        /*sameApp=*/frontmost == pid, sameField(*accessibility_, *into, current),
        /*sameSelection=*/!into->selection || currentSelection == into->selection, userEdited,
        /*secureField=*/current && current->secure, sameContent(*into, currentText));
    if (!safe) co_return std::string(destinationChanged);

    auto anchor = anchorFor(currentText, currentSelection, text);
    const bool terminal = current && current->terminal;
    const auto failure = co_await paste(text, pid, terminal);
    if (failure) co_return failure;

    if (anchor && current) {
        watchCorrections(std::move(*anchor), pid, current->element);
    } else {
        learningLog_.notice("Capture unavailable: editor text/selection is missing or cannot be anchored.");
    }
    co_return std::nullopt;
}

async::Task<std::optional<std::string>> TextInsertion::paste(std::string text, std::int32_t pid, bool terminal) {
    if (!sender_->canSend()) co_return std::string(couldNotSend);
    // A paste less than a second after the previous one: the user's own clipboard must be back
    // before this lease saves it, or the previous dictation would be what the user keeps.
    if (clipboardLease_) clipboardLease_->restore();

    const auto frontmost = co_await accessibility_->frontmostProcess();
    if (frontmost != pid) co_return std::string(couldNotPrepare);
    auto board = pasteboard_;
    const auto lease = co_await PasteboardLease::create(std::move(text), std::move(board));
    if (!lease) co_return std::string(couldNotPrepare);
    clipboardLease_ = lease;

    auto outcome = PasteSending::Outcome::notPossible;
    try {
        outcome = co_await sender_->sendPaste(pid, terminal);
    } catch (...) {
        lease->restore();
        throw;
    }
    switch (outcome) {
    case PasteSending::Outcome::sent: async::spawn(executor_, restoreAfterPaste(lease)); co_return std::nullopt;
    case PasteSending::Outcome::notPossible: lease->restore(); co_return std::string(couldNotSend);
    case PasteSending::Outcome::destinationChanged: lease->restore(); co_return std::string(couldNotPrepare);
    }
    lease->restore();
    co_return std::string(couldNotSend);
}

void TextInsertion::watchCorrections(DictationEditAnchor anchor, std::int32_t pid,
                                     std::shared_ptr<const TextInsertionTarget::Element> field) {
    learning_ = async::spawn(
        executor_,
        ovrin::watchCorrections(weak_from_this(), accessibility_, log_, std::move(anchor), pid, std::move(field)));
}

void TextInsertion::cancelLearning() {
    if (learning_) learning_.cancel();
    learning_ = {};
}

}  // namespace ovrin
