#pragma once

#include "core/dictation/ChangeSignal.h"

#include <utility>

namespace ovrin {

// Every observable field of the dictation controller, named as its getter.
enum class DictationField {
    cleanupEnabled,
    shortcut,
    baseURL,
    token,
    usesClerk,
    accountID,
    accountObservation,
    tokenProvider,
    fixture,
    phase,
    transcript,
    rawTranscript,
    error,
    busy,
    recording,
    handsFree,
    insertOnCompletion,
    finishRequested,
    destination,
    destinationEdited,
    insertionMessage,
    lastResult,
    cleanupStatus,
    cleanupNotice,
    recordingID,
    localSpeech,
    operation,
    timeout,
    recoveryExpiry,
    openRecovery,
    shortcutStatus,
    accessibilityStatus,
    permissionGuidance,
    permissionsNeeded,
    accessibilityAllowed,
    shortcutTesting,
    shortcutFeedback,
    shortcutPressed,
    pressedWhileLocked,
    vocabularyCache,
    vocabularyRefresh,
    vocabularyRefreshID,
    nextVocabularyRefresh,
    vocabularyNotice,
    vocabularySave,
    learnedTerms,
    learningGeneration,
};

using DictationChanges = ChangeSignal<DictationField>;

// How the controller's parts write their fields: every write that changes a value tells the
// observers once, so windows redraw only what moved.
class FieldWriter {
public:
    explicit FieldWriter(const DictationChanges& changes) : changes_(changes) {}

    // Assigns and, when the value changed, tells the observers.
    template <typename T>
    void assign(DictationField field, T& member, T value) const {
        if (member == value) return;
        member = std::move(value);
        notify(field);
    }
    // For handles and actions, which cannot be compared: always tells.
    template <typename T>
    void replace(DictationField field, T& member, T value) const {
        member = std::move(value);
        notify(field);
    }
    void notify(DictationField field) const { changes_.notify(field); }

private:
    const DictationChanges& changes_;
};

}  // namespace ovrin
