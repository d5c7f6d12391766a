/*
 * Builds and wires the dictation controller. It checks the injected collaborators, seeds the
 * settings from the store, and gives the two parts aliasing pointers into the owner. It then
 * installs weak handlers on the shortcut monitor and the text inserter, which route gestures, key
 * state and corrections into the parts. Changes of address, token or session go through
 * resetLearning: a running dictation is abandoned, and the result and learned vocabulary are
 * forgotten before the new identity is used. The destructor clears each handler installHandlers
 * set.
 */
#include "core/dictation/DictationModel.h"

#include <stdexcept>
#include <utility>

namespace ovrin {

namespace {

// An assembly that forgot a collaborator is a programming error; say which one at once rather
// than failing somewhere in the middle of a dictation.
DictationDependencies checked(DictationDependencies dependencies) {
    // Each entry pairs a presence test with the name reported; prepareSpeech, log and fixtureToken
    // are left out and may be absent.
    const std::pair<bool, const char*> required[] = {
        {dependencies.executor != nullptr, "executor"},
        {dependencies.microphone != nullptr, "microphone"},
        {static_cast<bool>(dependencies.makeSpeech), "makeSpeech"},
        {static_cast<bool>(dependencies.microphoneAccessGranted), "microphoneAccessGranted"},
        {static_cast<bool>(dependencies.requestMicrophoneAccess), "requestMicrophoneAccess"},
        {static_cast<bool>(dependencies.makeCleanupSession), "makeCleanupSession"},
        {dependencies.shortcuts != nullptr, "shortcuts"},
        {dependencies.desktop != nullptr, "desktop"},
        {dependencies.insertion != nullptr, "insertion"},
        {dependencies.pasteboard != nullptr, "pasteboard"},
        {dependencies.sounds != nullptr, "sounds"},
        {static_cast<bool>(dependencies.makeOverlay), "makeOverlay"},
        {dependencies.vocabulary != nullptr, "vocabulary"},
        {dependencies.settings != nullptr, "settings"},
    };
    // The first missing entry in table order is the one named: an assembly lacking both microphone
    // and sounds gets "DictationDependencies lacks microphone".
    for (const auto& [present, name] : required)
        if (!present) throw std::invalid_argument(std::string("DictationDependencies lacks ") + name);
    return dependencies;
}

// The settings as stored, the test-mode token when there is one, and the service address that
// goes with it.
ControllerSettings initialSettings(const DictationDependencies& dependencies) {
    ControllerSettings settings;
    auto& store = *dependencies.settings;
    // An unset flag counts as on, the same as the struct's default.
    settings.cleanupEnabled = store.boolean(DictationModel::cleanupEnabledKey).value_or(true);
    const auto storedShortcut = store.text(DictationModel::shortcutKey);
    // Text that shortcutChoiceFromRaw rejects is treated like no text at all and falls back to
    // defaultShortcut; followDefaultShortcut relies on the same reading.
    const auto parsedShortcut = storedShortcut ? shortcutChoiceFromRaw(*storedShortcut) : std::nullopt;
    settings.shortcut = parsedShortcut.value_or(dependencies.defaultShortcut);
    settings.baseURL = DictationModel::developmentServiceURL;
    // The optional's presence is what counts: an empty token from an unreadable file still
    // switches to the fixture address and sets fixture.
    if (dependencies.fixtureToken) {
        settings.token = *dependencies.fixtureToken;
        settings.baseURL = DictationModel::fixtureServiceURL;
        settings.fixture = true;
    }
    return settings;
}

}  // namespace

// Only this class can make a Passkey, so every instance comes from here and is owned by a
// shared_ptr, which weak_from_this in installHandlers needs.
std::shared_ptr<DictationModel> DictationModel::create(DictationDependencies dependencies) {
    auto model = std::make_shared<DictationModel>(Passkey{}, std::move(dependencies));
    // The parts' tasks and the handlers hold the controller weakly, which needs the shared owner
    // to exist first.
    model->vocabulary_.bindOwner(std::shared_ptr<VocabularySync>(model, &model->vocabulary_));
    model->session_.bindOwner(std::shared_ptr<DictationSession>(model, &model->session_));
    // Handlers go in before refreshShortcuts starts the listener, so its first events already have
    // somewhere to go.
    model->installHandlers();
    if (model->dependencies_.monitorsShortcuts) model->refreshShortcuts();
    // Recognition gets ready now, in the background, rather than while the first dictation's
    // audio waits; the vocabulary follows when it has been loaded.
    if (model->dependencies_.prepareSpeech) model->dependencies_.prepareSpeech({});
    return model;
}

// Members initialize in declaration order, so settings_ reads the already checked dependencies_,
// and each part receives references to members built before it.
DictationModel::DictationModel(Passkey, DictationDependencies dependencies)
    : dependencies_(checked(std::move(dependencies))), settings_(initialSettings(dependencies_)),
      vocabulary_(dependencies_, settings_, identifiers_, fields_),
      session_(dependencies_, settings_, vocabulary_, identifiers_, fields_),
      shortcutStatus_(*dependencies_.shortcuts, *dependencies_.desktop, fields_) {}

DictationModel::~DictationModel() {
    accountObservation_.cancel();
    // The monitor and inserter are shared and may outlive this controller, so their callbacks are
    // cleared here.
    auto& shortcuts = *dependencies_.shortcuts;
    shortcuts.onAction = nullptr;
    shortcuts.onKeyState = nullptr;
    shortcuts.onOtherInput = nullptr;
    shortcuts.onLostInput = nullptr;
    shortcuts.onContextChange = nullptr;
    shortcuts.onAccessChanged = nullptr;
    shortcuts.onPressWhileLocked = nullptr;
    dependencies_.insertion->onCorrection = nullptr;
}

void DictationModel::installHandlers() {
    // Each handler captures only a weak pointer: the collaborators never keep the controller
    // alive, and an event after destruction does nothing.
    std::weak_ptr<DictationModel> weak = weak_from_this();
    auto& shortcuts = *dependencies_.shortcuts;
    shortcuts.onAction = [weak](DictationGesture::Action action) {
        if (auto self = weak.lock()) self->handleAction(action);
    };
    shortcuts.onKeyState = [weak](bool pressed) {
        // The shortcut is read when the event arrives, so a key changed since installation is
        // judged by the new choice.
        if (auto self = weak.lock()) self->shortcutStatus_.keyChanged(self->settings_.shortcut, pressed);
    };
    shortcuts.onOtherInput = [weak] {
        if (auto self = weak.lock()) self->session_.markDestinationEdited();
    };
    shortcuts.onLostInput = [weak] {
        // Losing input abandons a dictation the same way Escape does.
        if (auto self = weak.lock()) self->cancel();
    };
    shortcuts.onContextChange = [weak] {
        if (auto self = weak.lock()) self->dependencies_.insertion->cancelLearning();
    };
    shortcuts.onPressWhileLocked = [weak] {
        if (auto self = weak.lock()) self->shortcutStatus_.keyIgnoredWhileLocked(self->settings_.shortcut);
    };
    // A dictation keeps the listener it started with; the next refresh picks the change up.
    shortcuts.onAccessChanged = [weak] {
        auto self = weak.lock();
        if (self && !self->busy()) self->refreshShortcuts();
    };
    dependencies_.insertion->onCorrection = [weak](const std::string& term) {
        if (auto self = weak.lock()) self->vocabulary_.learn(term);
    };
}

void DictationModel::handleAction(DictationGesture::Action action) {
    // While the shortcut test runs, presses only update feedback through onKeyState; no gesture
    // starts or ends a dictation.
    if (shortcutStatus_.testing()) return;
    switch (action) {
    // A dictation started by gesture always inserts into the previous app.
    case DictationGesture::Action::start: start(true); break;
    case DictationGesture::Action::handsFree: session_.goHandsFree(); break;
    case DictationGesture::Action::finish: stop(); break;
    case DictationGesture::Action::cancel: cancel(); break;
    }
}

// settings_.shortcut must already hold the new key. The running dictation is abandoned and the old
// listener stopped before the choice is stored and the listener restarted.
void DictationModel::changeShortcut() {
    cancel();
    dependencies_.shortcuts->stop();
    changeShortcutTestMode();
    dependencies_.settings->setText(shortcutKey, rawValue(settings_.shortcut));
    refreshShortcuts();
}

void DictationModel::followDefaultShortcut(ShortcutChoice choice) {
    const auto stored = dependencies_.settings->text(shortcutKey);
    // A stored value that parses means the user chose a key, so the desktop's choice is ignored.
    if (stored && shortcutChoiceFromRaw(*stored)) return;
    if (choice == settings_.shortcut) return;
    cancel();
    dependencies_.shortcuts->stop();
    // Set but not stored, so a later layout change can still move it.
    setShortcut(choice);
    changeShortcutTestMode();
    refreshShortcuts();
}

void DictationModel::requestAccessibility() {
    if (busy()) return;
    shortcutStatus_.requestAccessibility();
}

void DictationModel::setCleanupEnabled(bool enabled) {
    // The store is written even when the value is unchanged; observers hear only of an actual
    // change.
    dependencies_.settings->setBoolean(cleanupEnabledKey, enabled);
    fields_.assign(Field::cleanupEnabled, settings_.cleanupEnabled, enabled);
}

// Only the field changes here; changeShortcut is what stores it.
void DictationModel::setShortcut(ShortcutChoice choice) { fields_.assign(Field::shortcut, settings_.shortcut, choice); }

void DictationModel::setBaseURL(std::string url) {
    // Plain string comparison: an equal address changes nothing, while any difference, even a
    // trailing slash, resets learning.
    if (url == settings_.baseURL) return;
    settings_.baseURL = std::move(url);
    fields_.notify(Field::baseURL);
    resetLearning();
}

void DictationModel::setToken(std::string token) {
    if (token == settings_.token) return;
    settings_.token = std::move(token);
    fields_.notify(Field::token);
    resetLearning();
}

void DictationModel::setUsesClerk(bool uses) { fields_.assign(Field::usesClerk, settings_.usesClerk, uses); }

void DictationModel::setTokenProvider(TokenProvider provider) {
    fields_.replace(Field::tokenProvider, settings_.tokenProvider, std::move(provider));
}

void DictationModel::resetLearning() {
    // The running dictation is abandoned first, so no result of the old identity remains once the
    // result, the correction watch and the vocabulary are forgotten.
    cancel();
    session_.forgetResult();
    dependencies_.insertion->cancelLearning();
    vocabulary_.reset();
}

void DictationModel::accountChanged(std::optional<std::string> sessionID) {
    // Signed out maps to an empty ID, so a repeated sign-out counts as a duplicate and returns at
    // once.
    std::string account = sessionID.value_or(std::string());
    if (settings_.accountID == account) return;
    resetLearning();
    session_.forgetCleanupStatus();
    // Clears the configured token as well, so the old identity's credential stays empty even when
    // usesClerk is off.
    setToken("");
    session_.clearMessages();
    // The ID is assigned after everything is cleared; the forced refresh then loads the new
    // identity's vocabulary without waiting out the once-a-minute limit.
    fields_.assign(Field::accountID, settings_.accountID, std::move(account));
    refreshVocabulary(true);
}

void DictationModel::connectAccount(std::shared_ptr<AuthenticationClient> client) {
    setUsesClerk(true);
    setTokenProvider(AccountLink::makeTokenProvider(client));
    std::weak_ptr<DictationModel> weak = weak_from_this();
    auto listener = [weak](std::optional<std::string> sessionID) {
        auto self = weak.lock();
        if (self) self->accountChanged(std::move(sessionID));
        // The return value reports whether the controller still exists.
        return self != nullptr;
    };
    // Any earlier observation is cancelled, so only the latest client's session changes are
    // followed.
    accountObservation_.cancel();
    accountObservation_ = AccountLink::observe(*dependencies_.executor, std::move(listener), std::move(client));
    // notify rather than assign: the handle cannot be compared, and it has just changed.
    fields_.notify(Field::accountObservation);
}

}  // namespace ovrin
