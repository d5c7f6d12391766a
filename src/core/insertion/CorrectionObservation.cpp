#include "core/insertion/CorrectionObservation.h"

#include <utility>

#include "core/text/Unicode.h"

namespace ovrin {

CorrectionObservation::CorrectionObservation(DictationEditAnchor anchor, double at)
    : anchor_(std::move(anchor)), started_(at), settled_(anchor_.insertedText(), at) {}

std::optional<std::string> CorrectionObservation::observe(std::u16string_view fieldText,
                                                          std::optional<TextInsertionTarget::Range> selection,
                                                          double at) {
    if (invalidated_) return std::nullopt;
    const double elapsed = at - started_;
    if (elapsed >= lifetime) return end("observation expired");
    if (!confirmed_) return confirm(fieldText, selection, elapsed);
    if (selection && !anchor_.contains(*selection, fieldText)) {
        return end("selection or text left the dictated span");
    }
    const std::optional<std::u16string> span = anchor_.dictation(fieldText);
    if (!span) return end("text changed outside the dictated span");
    std::optional<std::string> term = settled_.observe(*span, at);
    if (settled_.invalidated()) {
        invalidated_ = true;
        stopReason_ = "edit was not a supported word replacement";
    }
    return term;
}

// The poll that confirms learns nothing: the span is known to read the pasted text.
std::optional<std::string> CorrectionObservation::confirm(std::u16string_view fieldText,
                                                          const std::optional<TextInsertionTarget::Range>& selection,
                                                          double elapsed) {
    if (elapsed >= confirmationWindow) return end("paste was not confirmed");
    // Until then the application may still be applying the paste; keep waiting.
    if (!unicode::canonicallyEqual(fieldText, anchor_.expectedText())) return std::nullopt;
    if (selection && !anchor_.contains(*selection, fieldText)) return std::nullopt;
    confirmed_ = true;
    return std::nullopt;
}

std::optional<std::string> CorrectionObservation::end(std::string reason) {
    invalidated_ = true;
    stopReason_ = std::move(reason);
    return std::nullopt;
}

}  // namespace ovrin
