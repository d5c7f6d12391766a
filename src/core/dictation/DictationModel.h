#pragma once

#include "core/account/AccountLink.h"
#include "core/account/AuthenticationClient.h"
#include "core/async/Executor.h"
#include "core/async/Spawn.h"
#include "core/dictation/ControllerSettings.h"
#include "core/dictation/DictationDependencies.h"
#include "core/dictation/DictationFields.h"
#include "core/dictation/DictationSession.h"
#include "core/dictation/ShortcutStatus.h"
#include "core/dictation/VocabularySync.h"
#include "core/shortcut/ShortcutChoice.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// The one object that runs dictation, as the windows see it: every piece of state they show and
// every operation they call. It is a facade over three parts with one purpose each: the
// dictation in progress and its result (DictationSession), the account's vocabulary and the
// terms learned from corrections (VocabularySync), and the dictation key's status
// (ShortcutStatus). It keeps the settings and the account identity itself, and coordinates what
// spans the parts: an account change, a shortcut change, the key's gestures.
//
// It lives on the main executor: every field is read and written there and every task it starts
// runs its steps there, so nothing is locked. Windows observe it through observe(): one
// notification per field that changed, no polling.
class DictationModel : public std::enable_shared_from_this<DictationModel> {
public:
    using Identifier = IdentifierSource::Identifier;
    using Target = TextInsertionTarget;
    using TokenProvider = AccountLink::TokenProvider;
    using Action = std::function<void()>;
    using TimePoint = async::MonotonicTime;
    using Field = DictationField;
    using Changes = DictationChanges;

    static constexpr std::string_view cleanupEnabledKey = "localCleanupEnabled";
    static constexpr std::string_view shortcutKey = "shortcut";
    static constexpr std::string_view developmentServiceURL = "http://127.0.0.1:8787";
    static constexpr std::string_view fixtureServiceURL = "http://127.0.0.1:8788";
    static constexpr std::string_view logCategory = VocabularySync::logCategory;

    // Reads the settings, takes the test-mode token and installs its handlers on the shortcut
    // monitor and the text inserter. Starts no dictation and makes no network call.
    static std::shared_ptr<DictationModel> create(DictationDependencies dependencies);
    ~DictationModel();
    DictationModel(const DictationModel&) = delete;
    DictationModel& operator=(const DictationModel&) = delete;

    [[nodiscard]] Changes::Subscription observe(Changes::Observer observer) {
        return changes_.subscribe(std::move(observer));
    }

    // Settings and identity.
    bool cleanupEnabled() const { return settings_.cleanupEnabled; }
    // Every assignment is written to the settings.
    void setCleanupEnabled(bool enabled);
    ShortcutChoice shortcut() const { return settings_.shortcut; }
    void setShortcut(ShortcutChoice choice);
    const std::string& baseURL() const { return settings_.baseURL; }
    // A different address belongs to another account: learning is reset.
    void setBaseURL(std::string url);
    const std::string& token() const { return settings_.token; }
    // A different token is another account: learning is reset.
    void setToken(std::string token);
    bool usesClerk() const { return settings_.usesClerk; }
    void setUsesClerk(bool uses);
    const std::string& accountID() const { return settings_.accountID; }
    // Whether the hosted sign-in's session changes are being followed.
    bool observesAccount() const { return static_cast<bool>(accountObservation_); }
    const TokenProvider& tokenProvider() const { return settings_.tokenProvider; }
    void setTokenProvider(TokenProvider provider);
    bool fixture() const { return settings_.fixture; }
    const std::string& credential() const { return settings_.credential(); }
    std::string vocabularyIdentity() const { return settings_.vocabularyIdentity(); }

    // Dictation state.
    const std::string& phase() const { return session_.phase(); }
    const std::string& transcript() const { return session_.transcript(); }
    const std::string& rawTranscript() const { return session_.rawTranscript(); }
    const std::optional<std::string>& error() const { return session_.error(); }
    bool busy() const { return session_.busy(); }
    bool recording() const { return session_.recording(); }
    bool handsFree() const { return session_.handsFree(); }
    bool insertOnCompletion() const { return session_.insertOnCompletion(); }
    bool finishRequested() const { return session_.finishRequested(); }
    const std::optional<Target>& destination() const { return session_.destination(); }
    bool destinationEdited() const { return session_.destinationEdited(); }
    const std::optional<std::string>& insertionMessage() const { return session_.insertionMessage(); }
    const std::string& lastResult() const { return session_.lastResult(); }
    const std::optional<std::string>& cleanupStatus() const { return session_.cleanupStatus(); }
    const std::optional<std::string>& cleanupNotice() const { return session_.cleanupNotice(); }
    Identifier recordingID() const { return session_.recordingID(); }
    const std::shared_ptr<SpeechTranscribing>& localSpeech() const { return session_.localSpeech(); }
    const Action& openRecovery() const { return session_.openRecovery(); }
    // Installed by the main window: brings it forward.
    void setOpenRecovery(Action action) { session_.setOpenRecovery(std::move(action)); }

    // Shortcut and permission feedback.
    const std::string& shortcutStatus() const { return shortcutStatus_.status(); }
    const std::string& accessibilityStatus() const { return shortcutStatus_.accessibilityStatus(); }
    const std::optional<std::string>& permissionGuidance() const { return shortcutStatus_.permissionGuidance(); }
    bool permissionsNeeded() const { return shortcutStatus_.permissionsNeeded(); }
    bool accessibilityAllowed() const { return shortcutStatus_.accessibilityAllowed(); }
    bool shortcutTesting() const { return shortcutStatus_.testing(); }
    // While on, key presses update the feedback but start nothing.
    void setShortcutTesting(bool testing) { shortcutStatus_.setTesting(testing); }
    const std::string& shortcutFeedback() const { return shortcutStatus_.feedback(); }
    bool pressedWhileLocked() const { return shortcutStatus_.pressedWhileLocked(); }
    bool shortcutPressed() const { return shortcutStatus_.pressed(); }

    // Vocabulary and learning.
    const CloudVocabularyCache& vocabularyCache() const { return vocabulary_.cache(); }
    // Whether a vocabulary refresh is under way.
    bool refreshingVocabulary() const { return vocabulary_.refreshing(); }
    Identifier vocabularyRefreshID() const { return vocabulary_.refreshID(); }
    TimePoint nextVocabularyRefresh() const { return vocabulary_.nextRefresh(); }
    const std::optional<std::string>& vocabularyNotice() const { return vocabulary_.notice(); }
    // Whether learned terms are being saved to the account.
    bool savingLearnedTerms() const { return vocabulary_.saving(); }
    const std::vector<std::string>& learnedTerms() const { return vocabulary_.learnedTerms(); }
    Identifier learningGeneration() const { return vocabulary_.learningGeneration(); }

    // Owned components.
    const DictationDependencies& dependencies() const { return dependencies_; }
    const LevelHistory& levels() const { return session_.levels(); }
    RecordingOverlay& overlay() const { return session_.overlay(); }

    // Starts a dictation: from the shortcut (`insertIntoPreviousApp`, the text is pasted where
    // the user was) or from the dictation page (hands-free, the text stays here).
    void start(bool insertIntoPreviousApp) { session_.start(insertIntoPreviousApp); }
    // Finishes recording and lets the dictation complete; before the microphone opened, abandons it.
    void stop() { session_.stop(); }
    // Abandons the dictation, and ends a running correction watch even when idle.
    void cancel() { session_.cancel(); }
    // Puts the last result on the clipboard, to stay.
    void copyResult() { session_.copyResult(); }
    // The finished text as the user edited it on the dictation page; not while busy.
    void setTranscript(std::string text) { session_.setTranscript(std::move(text)); }
    // Hides the overlay unless a dictation is running.
    void dismissOverlay() { session_.dismissOverlay(); }
    // Shows the running shortcut dictation's phase in the overlay.
    void updateOverlay() { session_.updateOverlay(); }
    // Loads the account's vocabulary into the cache; unforced at most once a minute.
    void refreshVocabulary(bool force) { vocabulary_.refresh(force); }
    // Forgets everything that belongs to the account.
    void resetLearning();
    // The hosted sign-in's session changed (none when signed out).
    void accountChanged(std::optional<std::string> sessionID);
    // Switches to the hosted sign-in of `client`: its tokens for service calls, its session
    // changes followed.
    void connectAccount(std::shared_ptr<AuthenticationClient> client);
    // The shortcut test was switched, or the key changed: start the feedback afresh.
    void changeShortcutTestMode() { shortcutStatus_.restartTest(settings_.shortcut); }
    // Checks keyboard access and (re)starts the key listener for `shortcut`: at construction,
    // and whenever the window is shown or the application activates, so a permission granted
    // meanwhile takes effect.
    void refreshShortcuts() { shortcutStatus_.refresh(settings_.shortcut); }
    // `shortcut` was changed: abandon the dictation, store the choice, listen for the new key.
    void changeShortcut();
    // The key this desktop would choose now (the keyboard layout changed). It is taken only while
    // the user has never chosen one, and then like a change of key, but nothing is stored.
    void followDefaultShortcut(ShortcutChoice choice);
    // Asks the desktop to turn accessibility on and opens its settings with guidance; not while
    // a dictation is busy.
    void requestAccessibility();
    // Shows the program in the file manager, for a desktop that asks the user to pick it.
    void revealApp() { dependencies_.desktop->revealApplication(); }
    // The program is ending: a paste's hold on the user's clipboard ends now.
    bool giveBackClipboard() { return dependencies_.insertion->giveBackClipboard(); }
    // Puts the program's location on the clipboard as plain text, to stay there.
    void copyAppLocation() { dependencies_.pasteboard->replaceWithText(dependencies_.desktop->applicationPath()); }

private:
    struct Passkey {};

public:
    DictationModel(Passkey, DictationDependencies dependencies);

private:
    void installHandlers();
    void handleAction(DictationGesture::Action action);

    DictationDependencies dependencies_;
    Changes changes_;
    FieldWriter fields_{changes_};
    IdentifierSource identifiers_;
    ControllerSettings settings_;
    async::TaskHandle<void> accountObservation_;
    VocabularySync vocabulary_;
    DictationSession session_;
    ShortcutStatus shortcutStatus_;
};

}  // namespace ovrin
