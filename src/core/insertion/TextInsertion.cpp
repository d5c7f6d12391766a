#include "core/insertion/TextInsertion.h"

#include "core/async/Sleep.h"

#include "core/insertion/ContentDigest.h"
#include "core/insertion/CorrectionWatch.h"
#include "core/insertion/InsertionSafety.h"
#include "core/insertion/LeaseRestore.h"
#include "core/insertion/TextJoining.h"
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

// The dictation as it reads after the text before the caret (or the selection it replaces).
std::string joinedText(const std::string& fieldText, const Range& selection, const std::string& text,
                       const std::vector<std::string>& ownCapitals) {
    const auto units = unicode::toUtf16(fieldText);
    if (selection.location < 0 || static_cast<std::size_t>(selection.location) > units.size()) return text;
    const auto before =
        unicode::toUtf8(std::u16string_view(units).substr(0, static_cast<std::size_t>(selection.location)));
    return TextJoining::joined(before, text, ownCapitals);
}

}  // namespace

TextInsertion::TextInsertion(async::Executor& executor, std::shared_ptr<AccessibilityReading> accessibility,
                             std::shared_ptr<PasteSending> sender, std::shared_ptr<Pasteboard> pasteboard,
                             std::shared_ptr<DiagnosticLog> log, std::shared_ptr<Pasteboard> primary)
    : executor_(executor), accessibility_(std::move(accessibility)), sender_(std::move(sender)),
      pasteboard_(std::move(pasteboard)), log_(std::move(log)), primary_(std::move(primary)),
      insertionLog_(log_ ? Logger(*log_, std::string(dictationLogSubsystem), std::string(insertionLogCategory))
                         : Logger()),
      learningLog_(log_ ? Logger(*log_, std::string(dictationLogSubsystem), std::string(vocabularyCaptureLogCategory))
                        : Logger()) {}

bool TextInsertion::giveBackClipboard() {
    bool offeredAgain = false;
    for (const auto& lease : {clipboardLease_, primaryLease_}) {
        if (!lease || lease->restored()) continue;
        offeredAgain = offeredAgain || !lease->overwritten();
        lease->restore();
    }
    return offeredAgain;
}

async::Task<std::optional<TextInsertion::Target>> TextInsertion::capture() {
    const bool permitted = co_await accessibility_->available();
    if (!permitted) co_return std::nullopt;
    const auto frontmost = co_await accessibility_->frontmostProcess();
    if (!frontmost || *frontmost == accessibility_->ownProcess()) co_return std::nullopt;
    const std::int32_t pid = *frontmost;

    Target target;
    target.pid = pid;
    target.window = sender_->activeWindow();
    auto field = co_await accessibility_->focusedField(pid);
    // Browsers and office programs build their accessible objects when first asked, and fill them
    // in on a later turn of their own: the first answers can lack the field's text, or the field.
    // The key is still held and the user cannot have typed, so the field as it reads a moment
    // later is the one to compare the paste with.
    co_await async::sleep(captureSettling);
    const auto settled = co_await accessibility_->focusedField(pid);
    if (!field || (settled && accessibility_->sameElement(*field->element, *settled->element))) field = settled;
    if (!field) {
        // An application that takes no part on the accessibility bus can still take a paste; one
        // that does and hides its focus from the search may be hiding a password field.
        if (!co_await accessibility_->exposesTree(pid)) co_return target;
        insertionLog_.notice("No destination: the application in front shows its windows but not its focused field.");
        co_return std::nullopt;
    }
    // A password field is never a destination.
    if (field->secure || (settled && settled->secure)) co_return std::nullopt;
    target.field = field->element;
    target.selection = field->selection;
    if (field->text) target.contentDigest = contentDigest(*field->text);
    co_return target;
}

async::Task<std::optional<std::string>> TextInsertion::insert(std::string text, std::optional<Target> into,
                                                              UserEdited userEdited,
                                                              std::vector<std::string> ownCapitals) {
    cancelLearning();
    const bool permitted = co_await accessibility_->available();
    if (!permitted || !into) {
        insertionLog_.notice(permitted ? "Paste refused: no destination was captured at the key press."
                                       : "Paste refused: accessibility is off.");
        co_return std::string(noDestination);
    }

    const auto now = co_await look(*into, userEdited());
    if (const auto refusal = InsertionSafety::firstRefusal(now.facts)) {
        insertionLog_.notice("Paste refused: " + std::string(*refusal) + ".");
        co_return std::string(destinationChanged);
    }

    if (now.text && now.selection) text = joinedText(*now.text, *now.selection, text, ownCapitals);
    auto anchor = anchorFor(now.text, now.selection, text);
    const auto terminal = now.field ? std::optional<bool>(now.field->terminal) : std::nullopt;
    const auto failure = co_await paste(text, *into, terminal, std::move(userEdited));
    if (failure) co_return failure;

    if (anchor && now.field) {
        watchCorrections(std::move(*anchor), into->pid, now.field->element);
    } else {
        learningLog_.notice("Capture unavailable: editor text/selection is missing or cannot be anchored.");
    }
    co_return std::nullopt;
}

async::Task<TextInsertion::DestinationNow> TextInsertion::look(const Target& target, bool userEdited) {
    DestinationNow now;
    now.field = co_await accessibility_->focusedField(target.pid);
    const auto frontmost = co_await accessibility_->frontmostProcess();
    now.text = readableText(now.field);
    now.selection = now.field ? now.field->selection : std::nullopt;
    now.facts = InsertionSafety::Facts{
        .sameApp = frontmost == target.pid,
        .sameField = sameField(*accessibility_, target, now.field),
        .sameSelection = !target.selection || now.selection == target.selection,
        .userEdited = userEdited,
        .secureField = now.field && now.field->secure,
        .sameContent = sameContent(target, now.text),
    };
    co_return now;
}

async::Task<bool> TextInsertion::lastLook(Target target, UserEdited userEdited,
                                          std::shared_ptr<std::optional<std::string_view>> refusal) {
    const auto now = co_await look(target, userEdited());
    *refusal = InsertionSafety::firstRefusal(now.facts);
    co_return !*refusal;
}

async::Task<std::optional<std::string>> TextInsertion::paste(std::string text, Target target,
                                                             std::optional<bool> terminal,
                                                             UserEdited userEdited) {
    if (!sender_->canSend()) {
        insertionLog_.notice("Paste refused: keys cannot be sent in this session.");
        co_return std::string(couldNotSend);
    }
    // A paste less than a second after the previous one: the user's own clipboard must be back
    // before this lease saves it, or the previous dictation would be what the user keeps.
    if (clipboardLease_) clipboardLease_->restore();
    if (primaryLease_) primaryLease_->restore();

    const auto frontmost = co_await accessibility_->frontmostProcess();
    if (frontmost != target.pid) {
        insertionLog_.notice("Paste refused: another application came in front before the clipboard was lent.");
        co_return std::string(couldNotPrepare);
    }
    const PasteDestination destination{.pid = target.pid, .window = target.window, .keys = sender_->keysFor(terminal)};
    // X terminals paste PRIMARY with Shift+Insert: the text is offered there too, and both
    // selections go back to the user afterwards.
    const bool toPrimary = destination.keys == PasteKeys::shiftInsert;
    if (toPrimary && !primary_) {
        insertionLog_.notice("Paste refused: the terminal pastes the PRIMARY selection, which cannot be lent here.");
        co_return std::string(couldNotSend);
    }
    const auto lease = co_await PasteboardLease::create(text, pasteboard_);
    std::shared_ptr<PasteboardLease> primaryLease;
    if (lease && toPrimary) primaryLease = co_await PasteboardLease::create(text, primary_);
    if (!lease || (toPrimary && !primaryLease)) {
        if (lease) lease->restore();
        insertionLog_.notice("Paste refused: the clipboard could not be lent.");
        co_return std::string(couldNotPrepare);
    }
    clipboardLease_ = lease;
    primaryLease_ = primaryLease;
    const auto giveBack = [lease, primaryLease] {
        lease->restore();
        if (primaryLease) primaryLease->restore();
    };

    // Lending the clipboard and waiting for the user's modifiers take time in which focus, the
    // caret or the user may move: the destination is looked at once more right before the keys.
    auto refusal = std::make_shared<std::optional<std::string_view>>();
    auto look = [this, target, userEdited, refusal] { return lastLook(target, userEdited, refusal); };
    auto outcome = PasteSending::Outcome::notPossible;
    try {
        outcome = co_await sender_->sendPaste(destination, std::move(look));
    } catch (...) {
        giveBack();
        throw;
    }
    switch (outcome) {
    case PasteSending::Outcome::sent:
        async::spawn(executor_, restoreAfterPaste(lease));
        if (primaryLease) async::spawn(executor_, restoreAfterPaste(primaryLease));
        co_return std::nullopt;
    case PasteSending::Outcome::notPossible:
        insertionLog_.notice("Paste refused: the paste keys could not be sent.");
        giveBack();
        co_return std::string(couldNotSend);
    case PasteSending::Outcome::destinationChanged:
        insertionLog_.notice(*refusal ? "Paste refused right before the keys: " + std::string(**refusal) + "."
                                      : std::string("Paste refused: the window in front changed, or a modifier "
                                                    "stayed held, right before the paste keys."));
        giveBack();
        co_return std::string(couldNotPrepare);
    }
    giveBack();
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
