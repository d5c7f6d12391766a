#include "platform/dictation/LiveDictationDependencies.h"

#include "core/insertion/TextInsertion.h"
#include "core/shortcut/ShortcutMonitor.h"
#include "core/speech/LocalSpeech.h"
#include "core/speech/ServerFinishedSpeech.h"
#include "core/text/LocalCleanup.h"
#include "core/vocabulary/VocabularyRequesting.h"
#include "platform/atspi/AtspiReader.h"
#include "platform/clipboard/X11Clipboard.h"
#include "platform/desktop/BackgroundKeyboardAccess.h"
#include "platform/desktop/KeyboardAccessCheck.h"
#include "platform/desktop/LinuxDesktopPermissions.h"
#include "platform/dictation/FixtureToken.h"
#include "platform/http/QtHttpTransport.h"
#include "platform/input/EvdevInputSource.h"
#include "platform/input/InputDevices.h"
#include "platform/llm/LanguageModelFactory.h"
#include "platform/pulse/AudioCapture.h"
#include "platform/pulse/SoundServerMonitor.h"
#include "platform/pulse/SoxrResampler.h"
#include "platform/session/DesktopSessionEvents.h"
#include "platform/sphinx/CepstralMeanFile.h"
#include "platform/sphinx/PocketSphinxRecognizer.h"
#include "platform/transcription/TranscriptionServerSettings.h"
#include "platform/x11/KeyboardLayoutWatcher.h"
#include "platform/x11/LinuxInputSource.h"
#include "platform/x11/ModifierTapMask.h"
#include "platform/x11/XTestPasteSender.h"

#include <QGuiApplication>

namespace ovrin::platform {

namespace {

// The sound server has no prompt: access is whatever the monitor last heard from it.
async::Task<bool> askForMicrophone(std::shared_ptr<SoundServerMonitor> monitor) {
    co_return monitor->microphoneMayBeUsed();
}

}  // namespace

bool fnKeyObservable() { return anyKeyboardReportsFn(); }

std::shared_ptr<ShortcutMonitor> liveShortcutMonitor(async::Executor& mainExecutor,
                                                     std::shared_ptr<DiagnosticLog> log) {
    auto devices = std::make_unique<EvdevInputSource>(EvdevInputSource::Watch::keyboardsAndPointers, std::move(log));
    auto input = std::make_shared<LinuxInputSource>(std::make_unique<X11RawInputSource>(), std::move(devices),
                                                    inputDevicesReadable);
    auto access = std::make_shared<BackgroundKeyboardAccess>(mainExecutor, [] { return keyboardAccess(); });
    auto monitor = std::make_shared<ShortcutMonitor>(ShortcutMonitor::Parts{
        &mainExecutor, std::move(input), std::make_shared<DesktopSessionEvents>(), [access] { return access->current(); }});
    access->onChanged = [weak = std::weak_ptr<ShortcutMonitor>(monitor)] {
        if (auto held = weak.lock()) held->accessChanged();
    };
    auto mask =
        std::make_shared<ModifierTapMask>([weak = std::weak_ptr<ShortcutMonitor>(monitor)](const RawInput& key) {
            if (auto held = weak.lock()) held->announceOwnInput(key);
        });
    monitor->maskLoneModifier = [mask] { mask->mask(); };
    return monitor;
}

std::shared_ptr<TextInsertion> liveTextInsertion(async::Executor& mainExecutor,
                                                 std::shared_ptr<ShortcutMonitor> shortcuts,
                                                 std::shared_ptr<Pasteboard> clipboard,
                                                 std::shared_ptr<DiagnosticLog> log) {
    // The paste's own keys are announced to the key listener, which then does not take them
    // for the user's typing.
    auto announce = [weak = std::weak_ptr<ShortcutMonitor>(shortcuts)](const RawInput& input) {
        if (auto monitor = weak.lock()) monitor->announceOwnInput(input);
    };
    // xterm and rxvt paste the PRIMARY selection, which is lent to their pastes as the clipboard is.
    auto primary = std::make_shared<X11Clipboard>(std::string(), async::seconds(1), QClipboard::Selection);
    return std::make_shared<TextInsertion>(mainExecutor, std::make_shared<AtspiReader>(),
                                           std::make_shared<XTestPasteSender>(announce), std::move(clipboard),
                                           std::move(log), std::move(primary));
}

DictationDependencies liveDictationDependencies(async::Executor& mainExecutor, std::shared_ptr<SettingsStore> settings,
                                                std::shared_ptr<DiagnosticLog> log,
                                                const std::vector<std::string>& launchArguments) {
    DictationDependencies dependencies;
    dependencies.executor = &mainExecutor;
    dependencies.microphone = std::make_shared<AudioCapture>(mainExecutor, log);
    // Asked on every key press, on the main thread: answered from what the monitor keeps
    // current, never by asking the server then.
    auto soundServer = std::make_shared<SoundServerMonitor>(log);
    // One recognizer for the run: it keeps a loaded decoder for the next dictation, which
    // spares each one the half second of loading while its microphone is already open. The
    // microphone's normalisation it learns is kept in the state folder for the next run.
    auto recognizer = std::make_shared<PocketSphinxRecognizer>(PocketSphinxModel::debianEnglish(), nullptr,
                                                               CepstralMeanFile::defaultPath());
    dependencies.prepareSpeech = [recognizer](std::vector<std::string> terms) {
        recognizer->useVocabulary(std::move(terms));
        recognizer->prepareAhead();
    };
    // A local transcription server named in the settings finishes each dictation while the
    // recognizer gives the live words. Read for every dictation: a changed setting applies to
    // the next one.
    auto transcriptionTransport = std::make_shared<QtHttpTransport>();
    dependencies.makeSpeech = [recognizer, settings, transcriptionTransport,
                               log]() -> std::shared_ptr<SpeechTranscribing> {
        auto live = std::make_shared<LocalSpeech>(recognizer, SoxrResampler::factory());
        auto server = makeTranscriptionServer(*settings, transcriptionTransport);
        if (!server) return live;
        auto logProblem = [log](const std::string& problem) {
            if (log) log->write(dictationLogSubsystem, "speech", LogLevel::notice, problem);
        };
        return std::make_shared<ServerFinishedSpeech>(live, server, transcription_server::AnswerLimit{}, logProblem);
    };
    dependencies.microphoneAccessGranted = [soundServer] { return soundServer->microphoneMayBeUsed(); };
    dependencies.requestMicrophoneAccess = [soundServer] { return askForMicrophone(soundServer); };
    // One model for the run, so its last answer about being ready carries over between
    // dictations; its address is read from the settings at start-up.
    std::shared_ptr<LanguageModel> model = makeLanguageModel(*settings);
    dependencies.makeCleanupSession = [model](std::string_view transcript) -> std::unique_ptr<TranscriptCleaning> {
        return std::make_unique<LocalCleanupSession>(model, transcript);
    };
    dependencies.finalizationTimeout = async::seconds(15);
    dependencies.monitorsShortcuts = true;
    dependencies.playsSounds = true;
    dependencies.refreshesVocabulary = true;
    auto shortcuts = liveShortcutMonitor(mainExecutor, log);
    dependencies.shortcuts = shortcuts;
    // The clipboard is served by Qt's window-system integration, which only a GUI application has.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        auto clipboard = std::make_shared<X11Clipboard>();
        dependencies.pasteboard = clipboard;
        dependencies.insertion = liveTextInsertion(mainExecutor, shortcuts, clipboard, log);
    }
    dependencies.desktop = std::make_shared<LinuxDesktopPermissions>();
    dependencies.vocabulary = std::make_shared<ServiceVocabularyRequests>(std::make_shared<QtHttpTransport>());
    dependencies.settings = std::move(settings);
    dependencies.log = std::move(log);
    dependencies.fixtureToken = fixtureTokenFromArguments(launchArguments);
    dependencies.defaultShortcut = defaultShortcutChoice(fnKeyObservable(), rightAltTypesCharacters());
    return dependencies;
}

}  // namespace ovrin::platform
