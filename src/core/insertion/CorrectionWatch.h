#pragma once

#include "core/async/Executor.h"
#include "core/async/Task.h"
#include "core/insertion/AccessibilityReading.h"
#include "core/insertion/DictationEditAnchor.h"
#include "core/insertion/TextInserting.h"
#include "core/log/DiagnosticLog.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace ovrin {

// The log category of everything about learning from the user's corrections.
inline constexpr std::string_view vocabularyCaptureLogCategory = "vocabulary-capture";

// How often the field is read while a dictation is watched.
inline constexpr async::Duration correctionPollInterval = async::seconds(0.35);

// Watches the field `field` of `pid` after a paste of the dictation described by `anchor`: polls
// its text and selection until the paste shows, follows the user's edits of the dictated span,
// and hands each settled word replacement to the inserter's onCorrection. Ends, saying why in
// the log, when the watch judges the span lost, when focus or access changes, or when cancelled
// during its pause between polls (the usual way: a new recording, a context change); ends
// silently when cancelled during a poll or when the inserter is gone, since it holds the
// inserter only weakly.
async::Task<void> watchCorrections(std::weak_ptr<TextInserting> inserter,
                                   std::shared_ptr<AccessibilityReading> accessibility,
                                   std::shared_ptr<DiagnosticLog> log, DictationEditAnchor anchor, std::int32_t pid,
                                   std::shared_ptr<const TextInsertionTarget::Element> field);

}  // namespace ovrin
