#include "core/dictation/DictationModel.h"

#include "core/dictation/DictationTexts.h"
#include "core/dictation/PlatformTexts.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <type_traits>

namespace ovrin {

namespace {

// The launch argument's file, read as it is: a final line break is part of the token.
std::string readWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) return {};
    return std::move(contents).str();
}

// An assembly that forgot a collaborator is a programming error; say which one at once rather
// than failing somewhere in the middle of a dictation.
DictationDependencies checked(DictationDependencies dependencies) {
    const std::pair<bool, const char*> required[] = {
        {dependencies.executor != nullptr, "executor"},
        {dependencies.microphone != nullptr, "microphone"},
        {static_cast<bool>(dependencies.makeSpeech), "makeSpeech"},
        {static_cast<bool>(dependencies.microphoneAccessGranted), "microphoneAccessGranted"},
        {static_cast<bool>(dependencies.requestMicrophoneAccess), "requestMicrophoneAccess"},
        {static_cast<bool>(dependencies.makeCleanupSession), "makeCleanupSession"},
        {dependencies.shortcuts != nullptr, "shortcuts"},
        {dependencies.insertion != nullptr, "insertion"},
        {dependencies.pasteboard != nullptr, "pasteboard"},
        {dependencies.sounds != nullptr, "sounds"},
        {static_cast<bool>(dependencies.makeOverlay), "makeOverlay"},
        {dependencies.vocabulary != nullptr, "vocabulary"},
        {dependencies.settings != nullptr, "settings"},
    };
    for (const auto& [present, name] : required)
        if (!present) throw std::invalid_argument(std::string("DictationDependencies lacks ") + name);
    return dependencies;
}

}  // namespace

std::shared_ptr<DictationModel> DictationModel::create(DictationDependencies dependencies) {
    auto model = std::make_shared<DictationModel>(Passkey{}, std::move(dependencies));
    // Handlers hold the controller weakly, which needs the shared owner to exist first.
    model->installHandlers();
    if (model->dependencies_.monitorsShortcuts) model->refreshShortcuts();
    return model;
}

DictationModel::DictationModel(Passkey, DictationDependencies dependencies)
    : dependencies_(checked(std::move(dependencies))),
      learningLog_(dependencies_.log ? Logger(*dependencies_.log, std::string(dictationLogSubsystem), std::string(logCategory))
                                     : Logger()),
      overlay_(dependencies_.makeOverlay(levels_)) {
    recordingID_ = freshIdentifier();
    vocabularyRefreshID_ = freshIdentifier();
    learningGeneration_ = freshIdentifier();

    auto& settings = *dependencies_.settings;
    cleanupEnabled_ = settings.boolean(cleanupEnabledKey).value_or(true);
    const auto storedShortcut = settings.text(shortcutKey);
    const auto parsedShortcut = storedShortcut ? shortcutChoiceFromRaw(*storedShortcut) : std::nullopt;
    shortcut_ = parsedShortcut.value_or(dependencies_.defaultShortcut);

    applyLaunchArguments();
}

DictationModel::~DictationModel() {
    // Every task that could still run holds the controller weakly by now; stop them anyway so
    // nothing keeps waiting for a controller that is gone.
    for (auto* handle : {&operation_, &timeout_, &recoveryExpiry_, &vocabularyRefresh_, &vocabularySave_, &accountObservation_})
        handle->cancel();
    if (dependencies_.shortcuts) {
        auto& shortcuts = *dependencies_.shortcuts;
        shortcuts.onAction = nullptr;
        shortcuts.onKeyState = nullptr;
        shortcuts.onOtherInput = nullptr;
        shortcuts.onLostInput = nullptr;
        shortcuts.onContextChange = nullptr;
    }
    if (dependencies_.insertion) dependencies_.insertion->onCorrection = nullptr;
}

void DictationModel::applyLaunchArguments() {
    const auto& arguments = dependencies_.launchArguments;
    const auto flag = std::find(arguments.begin(), arguments.end(), fixtureTokenArgument);
    if (flag == arguments.end() || std::next(flag) == arguments.end()) return;
    // Set directly: this is the initial value, not an account change.
    token_ = readWholeFile(*std::next(flag));
    baseURL_ = std::string(fixtureServiceURL);
    fixture_ = true;
}

void DictationModel::installHandlers() {
    std::weak_ptr<DictationModel> weak = weak_from_this();
    auto& shortcuts = *dependencies_.shortcuts;
    shortcuts.onAction = [weak](DictationGesture::Action action) {
        if (auto self = weak.lock()) self->handleAction(action);
    };
    shortcuts.onKeyState = [weak](bool pressed) {
        if (auto self = weak.lock()) self->handleKeyState(pressed);
    };
    shortcuts.onOtherInput = [weak] {
        if (auto self = weak.lock()) self->assign(Field::destinationEdited, self->destinationEdited_, true);
    };
    shortcuts.onLostInput = [weak] {
        if (auto self = weak.lock()) self->cancel();
    };
    shortcuts.onContextChange = [weak] {
        if (auto self = weak.lock()) self->dependencies_.insertion->cancelLearning();
    };
    dependencies_.insertion->onCorrection = [weak](const std::string& term) {
        if (auto self = weak.lock()) self->learn(term);
    };
}

void DictationModel::handleAction(DictationGesture::Action action) {
    if (shortcutTesting_) return;
    switch (action) {
    case DictationGesture::Action::start:
        start(true);
        break;
    case DictationGesture::Action::handsFree:
        assign(Field::handsFree, handsFree_, true);
        updateOverlay();
        break;
    case DictationGesture::Action::finish:
        stop();
        break;
    case DictationGesture::Action::cancel:
        cancel();
        break;
    }
}

void DictationModel::handleKeyState(bool pressed) {
    assign(Field::shortcutPressed, shortcutPressed_, pressed);
    std::string feedback(title(shortcut_));
    feedback += pressed ? ": Pressed" : ": Released";
    assign(Field::shortcutFeedback, shortcutFeedback_, std::move(feedback));
}

void DictationModel::changeShortcutTestMode() {
    dependencies_.shortcuts->reset();
    assign(Field::shortcutPressed, shortcutPressed_, false);
    std::string feedback = "Press and release ";
    feedback += title(shortcut_);
    feedback += " to test detection.";
    assign(Field::shortcutFeedback, shortcutFeedback_, std::move(feedback));
}

void DictationModel::refreshShortcuts() {
    const KeyboardAccess access = dependencies_.shortcuts->access();
    const bool trusted = access == KeyboardAccess::allowed;
    assign(Field::permissionsNeeded, permissionsNeeded_, !trusted);
    assign(Field::accessibilityAllowed, accessibilityAllowed_, trusted);
    if (trusted) assign(Field::permissionGuidance, permissionGuidance_, std::optional<std::string>());
    std::string status(PlatformTexts::accessibilityPane);
    status += ": ";
    status += trusted ? DictationTexts::accessAllowed : DictationTexts::accessNotAllowed;
    assign(Field::accessibilityStatus, accessibilityStatus_, std::move(status));

    auto& shortcuts = *dependencies_.shortcuts;
    shortcuts.setChoice(shortcut_);
    std::string_view listener;
    if (!trusted) {
        shortcuts.stop();
        listener = access == KeyboardAccess::accessibilityOff ? PlatformTexts::turnOnAccessibility
                                                              : PlatformTexts::keyboardNotObservable;
    } else {
        listener = shortcuts.start() ? DictationTexts::shortcutListenerReady : DictationTexts::shortcutListenerFailed;
    }
    assign(Field::shortcutStatus, shortcutStatus_, std::string(listener));
}

void DictationModel::changeShortcut() {
    cancel();
    dependencies_.shortcuts->stop();
    changeShortcutTestMode();
    dependencies_.settings->setText(shortcutKey, rawValue(shortcut_));
    refreshShortcuts();
}

// Observation and assignment.

void DictationModel::setPhase(std::string_view phase) { assign(Field::phase, phase_, std::string(phase)); }

void DictationModel::setRecording(bool recording) {
    if (recording_ == recording) return;
    recording_ = recording;
    notify(Field::recording);
    if (!dependencies_.playsSounds) return;
    if (recording) dependencies_.sounds->playStart();
    else dependencies_.sounds->playStop();
}

void DictationModel::setLastResult(std::string text) { assign(Field::lastResult, lastResult_, std::move(text)); }

void DictationModel::cancelHandle(Field field, async::TaskHandle<void>& handle) {
    handle.cancel();
    replace(field, handle, async::TaskHandle<void>());
}

void DictationModel::setCleanupEnabled(bool enabled) {
    dependencies_.settings->setBoolean(cleanupEnabledKey, enabled);
    assign(Field::cleanupEnabled, cleanupEnabled_, enabled);
}

void DictationModel::setShortcut(ShortcutChoice choice) { assign(Field::shortcut, shortcut_, choice); }

void DictationModel::setBaseURL(std::string url) {
    if (url == baseURL_) return;
    baseURL_ = std::move(url);
    notify(Field::baseURL);
    resetLearning();
}

void DictationModel::setToken(std::string token) {
    if (token == token_) return;
    token_ = std::move(token);
    notify(Field::token);
    resetLearning();
}

void DictationModel::setUsesClerk(bool uses) { assign(Field::usesClerk, usesClerk_, uses); }

void DictationModel::setAccountObservation(async::TaskHandle<void> observation) {
    accountObservation_.cancel();
    replace(Field::accountObservation, accountObservation_, std::move(observation));
}

void DictationModel::setTokenProvider(TokenProvider provider) {
    replace(Field::tokenProvider, tokenProvider_, std::move(provider));
}

void DictationModel::setOpenRecovery(Action action) { replace(Field::openRecovery, openRecovery_, std::move(action)); }

void DictationModel::setShortcutTesting(bool testing) { assign(Field::shortcutTesting, shortcutTesting_, testing); }

// The overlay.

void DictationModel::updateOverlay() {
    if (!insertOnCompletion_) return;
    std::string detail;
    if (fixture_) {
        detail = DictationTexts::fixtureDetail;
    } else if (handsFree_) {
        detail = "Tap ";
        detail += title(shortcut_);
        detail += " to finish · Esc to cancel";
    } else {
        detail = DictationTexts::releaseToFinish;
    }
    RecordingOverlay::Content content;
    content.status = phase_;
    content.detail = std::move(detail);
    content.processing = busy_ && !recording_;
    content.recoveryTitle = DictationTexts::openOvrin;
    overlay_->show(std::move(content));
}

void DictationModel::dismissOverlay() {
    if (busy_) return;
    hideOverlay();
}

void DictationModel::hideOverlay() { overlay_->hide(); }

}  // namespace ovrin
