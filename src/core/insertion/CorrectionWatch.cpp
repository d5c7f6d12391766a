#include "core/insertion/CorrectionWatch.h"

#include "core/async/Sleep.h"
#include "core/common/CancellationError.h"
#include "core/insertion/CorrectionObservation.h"
#include "core/text/Unicode.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace ovrin {

namespace {

using FocusedField = AccessibilityReading::FocusedField;

// Seconds of the monotonic clock, which counts from boot: the observation's time base.
double uptime(const async::Executor& executor) {
    return std::chrono::duration<double>(executor.now().time_since_epoch()).count();
}

// The watched field as it reads now, or none when access was lost, another application came to
// the front, focus moved to another element, or the field became a password entry.
async::Task<std::optional<FocusedField>> watchedField(AccessibilityReading& accessibility, std::int32_t pid,
                                                      const TextInsertionTarget::Element& field) {
    const bool permitted = co_await accessibility.available();
    if (!permitted) co_return std::nullopt;
    const auto frontmost = co_await accessibility.frontmostProcess();
    if (frontmost != pid) co_return std::nullopt;
    auto current = co_await accessibility.focusedField(pid);
    if (!current || current->secure || !accessibility.sameElement(field, *current->element)) co_return std::nullopt;
    co_return current;
}

}  // namespace

async::Task<void> watchCorrections(std::weak_ptr<TextInserting> inserter,
                                   std::shared_ptr<AccessibilityReading> accessibility,
                                   std::shared_ptr<DiagnosticLog> log, DictationEditAnchor anchor, std::int32_t pid,
                                   std::shared_ptr<const TextInsertionTarget::Element> field) {
    const Logger logger =
        log ? Logger(*log, std::string(dictationLogSubsystem), std::string(vocabularyCaptureLogCategory)) : Logger();
    logger.notice("Waiting to confirm dictated paste.");

    auto& task = co_await async::thisTask();
    CorrectionObservation observation(std::move(anchor), uptime(task.executor()));
    if (task.isCancelled()) co_return;

    while (true) {
        try {
            co_await async::sleep(correctionPollInterval);
        } catch (const CancellationError&) {
            logger.notice("Capture cancelled by a new recording or context change.");
            co_return;
        }
        if (inserter.expired()) co_return;
        const double now = uptime(task.executor());

        const auto current = co_await watchedField(*accessibility, pid, *field);
        if (inserter.expired()) co_return;
        if (!current) {
            logger.notice("Capture stopped: focus, access, or secure input changed.");
            co_return;
        }
        if (!current->text || !current->selection) {
            logger.notice("Capture stopped: editor text or selection is unavailable.");
            co_return;
        }

        const auto term = observation.observe(unicode::toUtf16(*current->text), current->selection, now);
        if (term) {
            logger.notice("Correction detected; requesting vocabulary update.");
            if (auto owner = inserter.lock(); owner && owner->onCorrection) owner->onCorrection(*term);
        }
        if (observation.invalidated()) {
            logger.notice("Capture stopped: " + observation.stopReason().value_or("unknown") + ".");
            co_return;
        }
        if (task.isCancelled()) co_return;
    }
}

}  // namespace ovrin
