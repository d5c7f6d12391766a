#include "app/OvrinApp.h"

#include "app/AppInfo.h"
#include "app/AppReactions.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "app/ink/TrayMark.h"
#include "app/local/OnThisComputerVocabulary.h"
#include "app/overlay/OverlayWindow.h"
#include "app/tray/TrayItem.h"
#include "app/window/MainWindow.h"
#include "core/async/Spawn.h"
#include "core/dictation/DictationModel.h"
#include "core/vocabulary/VocabularyRequesting.h"
#include "platform/account/AccountServiceAddress.h"
#include "platform/account/AccountServiceClient.h"
#include "platform/account/SessionStoreChoice.h"
#include "platform/async/QtExecutor.h"
#include "platform/data/ApplicationData.h"
#include "platform/desktop/ProgramLauncher.h"
#include "platform/desktop/SoundSettingsCommand.h"
#include "platform/dictation/LiveDictationDependencies.h"
#include "platform/http/QtHttpTransport.h"
#include "platform/log/JournalLog.h"
#include "platform/settings/JsonFileSettingsStore.h"
#include "platform/x11/KeyboardLayoutWatcher.h"
#include "platform/sounds/CanberraSounds.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

#include <iostream>
#include <memory>

namespace ovrin::app {

namespace {

QString storageNote(AccountMode mode) {
    switch (mode) {
    case AccountMode::onThisComputer: return QStringLiteral("Your vocabulary is kept on this computer.");
    case AccountMode::testAccount:
    case AccountMode::accountService: break;
    }
    return {};
}

// The clipboard, the key listener and the paste speak X11; under Wayland the program runs as an
// X11 client of XWayland rather than not at all.
void preferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace

int runApplication(int& argc, char** argv, const std::vector<std::string>& arguments) {
    // Qt would abort without a display; say what is missing instead.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::cerr << "ovrin: no desktop session to show the application on (DISPLAY is not set).\n"
                     "Start it from your desktop session, or run 'ovrin transcribe FILE' here.\n";
        return 1;
    }
    preferX11();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ovrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ovrin"));
    QApplication::setDesktopFileName(QStringLiteral("dev.ovrin.Ovrin"));
    // The window stays when closed while a tray item can bring it back; see `closed` below.
    QApplication::setQuitOnLastWindowClosed(false);
    // The symbols come from the freedesktop theme; desktops that name no theme still have Adwaita.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));

    if (SingleInstance::forwardToRunningInstance()) return 0;

    platform::QtExecutor executor;
    auto log = std::make_shared<platform::JournalLog>();
    auto settings = std::make_shared<platform::JsonFileSettingsStore>();
    const auto info = AppInfo::read(platform::applicationDataDirectory() / "info.json");

    auto dependencies = platform::liveDictationDependencies(executor, settings, log, arguments);
    OnThisComputerVocabulary onThisComputer(OnThisComputerVocabulary::defaultFile(),
                                            std::make_shared<platform::QtHttpTransport>());
    dependencies.vocabulary = std::make_shared<ServiceVocabularyRequests>(onThisComputer.transport());
    dependencies.sounds = platform::liveDictationSounds(log);
    dependencies.makeOverlay = [](const LevelHistory& levels) { return makeOverlayWindow(levels); };
    auto model = DictationModel::create(std::move(dependencies));

    const auto mode = accountMode(model->fixture(), info);
    std::shared_ptr<platform::AccountServiceClient> account;
    if (mode == AccountMode::onThisComputer) {
        model->setBaseURL(std::string(OnThisComputerVocabulary::baseURL));
        model->setToken(onThisComputer.token());
    } else if (mode == AccountMode::accountService) {
        // The account mode checked that the key names a host.
        const auto service = *platform::account_service::baseURLForKey(*info.publishableKey);
        account = std::make_shared<platform::AccountServiceClient>(std::make_shared<platform::QtHttpTransport>(),
                                                                   *Url::parse(service), platform::makeSessionStore());
        // The account service keeps the vocabulary too, unless the deployment names another.
        model->setBaseURL(info.dictationAPIURL.value_or(service));
        model->connectAccount(account);
        async::spawn(executor, account->restore());
    }

    const bool hasTray = TrayItem::available();
    auto quit = [model] { reactions::quit(model, [] { QApplication::quit(); }); };
    MainWindow::Reactions windowReactions;
    windowReactions.shown = [model] { reactions::windowShown(*model); };
    // Without a tray item nothing could bring a closed window back, so closing it ends the program.
    windowReactions.closed = [hasTray, quit] {
        if (!hasTray) quit();
    };
    platform::KeyboardLayoutWatcher keyboardLayout;
    keyboardLayout.start();
    const bool fnKeyObservable = platform::fnKeyObservable();
    SettingsPage::Environment settingsEnvironment{
        .version = info.version,
        .fnKeyObservable = fnKeyObservable,
        .rightAltTypesCharacters = keyboardLayout.rightAltTypesCharacters(),
        .openSoundSettings = [] { platform::openSoundSettings(platform::startDetached); },
        .developmentSection = mode == AccountMode::testAccount,
    };
    MainWindow window(model, storageNote(mode), std::move(windowReactions), std::move(settingsEnvironment),
                      MainWindow::VocabularyAccess{&executor, onThisComputer.transport()}, account);
    // A layout where Right Alt is AltGr moves the default key away from it, and back.
    keyboardLayout.onChanged = [model, &window, fnKeyObservable](bool altGr) {
        window.settingsPage()->setRightAltTypesCharacters(altGr);
        model->followDefaultShortcut(defaultShortcutChoice(fnKeyObservable, altGr));
    };
    model->followDefaultShortcut(defaultShortcutChoice(fnKeyObservable, keyboardLayout.rightAltTypesCharacters()));
    auto openWindow = [model, &window] { reactions::openWindow(*model, [&window] { window.bringForward(); }); };
    model->setOpenRecovery(openWindow);

    TrayItem tray(model, TrayItem::Actions{openWindow, quit});
    if (hasTray) tray.show();
    QApplication::setWindowIcon(trayMark(false, QApplication::palette().color(QPalette::WindowText)));

    // Coming back to the program after granting a permission elsewhere takes effect at once.
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &window,
                     [model](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) reactions::becameActive(*model);
                     });

    SingleInstance instance;
    instance.listen([&window] { window.bringForward(); });
    TerminationSignals termination(quit);

    window.show();
    const int status = QApplication::exec();
    model->cancel();
    // However the loop ended (the session manager, a signal): the clipboard is the user's again
    // while the program can still hand it to a clipboard manager.
    model->giveBackClipboard();
    return status;
}

}  // namespace ovrin::app
