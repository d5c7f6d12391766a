// The tray item's menu and the main window as the X server shows them, kept as pictures when
// OVRIN_SCREENSHOT_DIR names a folder. The desktop and the application object come from the
// overlay's pictures in this suite.
#include "ScreenPictures.h"
#include "support/DesktopSession.h"
#include "support/QtEventLoop.h"

#include "app/ink/DesktopAppearance.h"
#include "app/pages/DictationPage.h"
#include "app/tray/TrayItem.h"
#include "app/window/MainWindow.h"
#include "core/dictation/ControllerFixture.h"
#include "core/vocabulary/FakeVocabularyService.h"
#include "platform/x11/XcbConnection.h"
#include "support/FakeAccountSession.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QDBusConnection>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace ovrin::testing {
namespace {

using namespace std::chrono_literals;
using namespace ovrin::app;
using test::distinctColours;
using test::photograph;
using test::pictureFolder;
using test::usePalette;

QStringList visibleTitles(const QMenu& menu) {
    QStringList titles;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator()) titles << action->text() + (action->isEnabled() ? "" : " (off)");
    return titles;
}

class AppScreens : public ControllerTest {};

TEST_F(AppScreens, TheTrayMenuOffersTheDictationCommands) {
    speech->finalText = "Meet Jon at noon.";
    listen(false);
    finish();
    TrayItem tray(model, TrayItem::Actions{[] {}, [] {}});
    EXPECT_EQ(visibleTitles(*tray.menu()),
              (QStringList{QString::fromStdString(model->phase()) + " (off)", "Open Ovrin", "Copy last result",
                           "Quit Ovrin"}));

    tray.menu()->popup(QPoint(900, 40));
    const auto picture = photograph(*tray.menu(), tray.menu()->geometry().adjusted(-8, -8, 8, 8));
    EXPECT_GT(distinctColours(picture), 4) << "the menu drew nothing";
    picture.save(QString::fromStdString((pictureFolder() / "tray-menu.png").string()));
    tray.menu()->hide();

    // While the microphone is open the menu can finish or cancel the dictation.
    listen();
    EXPECT_EQ(visibleTitles(*tray.menu()),
              (QStringList{"Listening (off)", "Open Ovrin", "Finish dictation", "Cancel dictation", "Copy last result",
                           "Quit Ovrin"}));
    tray.menu()->popup(QPoint(900, 40));
    photograph(*tray.menu(), tray.menu()->geometry().adjusted(-8, -8, 8, 8))
        .save(QString::fromStdString((pictureFolder() / "tray-menu-recording.png").string()));
    tray.menu()->hide();
}

// A bar of the given colour in the top left corner, with an X system tray in it (trayer), as a
// panel has.
class TrayBar {
public:
    TrayBar(QRgb colour, const std::filesystem::path& log) {
        char tint[16];
        std::snprintf(tint, sizeof tint, "0x%06x", colour & 0xFFFFFF);
        pid_ = test::spawnProcess({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
                                   std::to_string(width), "--heighttype", "pixel", "--height", std::to_string(height),
                                   "--transparent", "true", "--alpha", "0", "--tint", tint, "--SetDockType", "true"},
                                  log);
        connection_ = platform::connectToX();
        selection_ = platform::internAtom(connection_->get(), "_NET_SYSTEM_TRAY_S0");
        test::spinEventLoopUntil([this] { return owner() != XCB_WINDOW_NONE; }, 20s);
    }
    ~TrayBar() { test::endProcess(pid_); }

    xcb_window_t owner() const {
        return platform::selectionOwner(connection_->get(), selection_).value_or(XCB_WINDOW_NONE);
    }
    // What xfce4-panel and GNOME's tray tell their icons: the foreground, then the error, warning
    // and success colours, 16 bits a channel.
    void advertiseForeground(QColor colour) const {
        const std::uint32_t value[12] = {static_cast<std::uint32_t>(colour.red() * 257),
                                         static_cast<std::uint32_t>(colour.green() * 257),
                                         static_cast<std::uint32_t>(colour.blue() * 257), 0xFFFF, 0, 0,
                                         0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0};
        xcb_change_property(connection_->get(), XCB_PROP_MODE_REPLACE, owner(),
                            platform::internAtom(connection_->get(), "_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32,
                            12, value);
        // A round trip, so the property is there before the tray item reads it.
        platform::XcbReply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(connection_->get(), xcb_get_input_focus(connection_->get()), nullptr));
    }
    QImage picture() const { return QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, width, height).toImage(); }

    static constexpr int width = 96;
    static constexpr int height = 32;

private:
    pid_t pid_ = 0;
    std::optional<platform::XcbConnection> connection_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
};

// How far the most distinct pixel of the bar stands from the bar's own colour, 0 to 1.
double strongestContrast(const QImage& picture, QColor bar) {
    double strongest = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            strongest = std::max(strongest, static_cast<double>(std::abs(pixel.lightnessF() - bar.lightnessF())));
        }
    return strongest;
}

// The mark on a dark bar that says nothing of its colours, and on a light bar that advertises a
// dark foreground, as xfce4-panel does: either way it stands out, though the window's theme is
// light in both.
TEST_F(AppScreens, TheTrayMarkStandsOutOnADarkAndOnALightBar) {
    const QPalette original = QApplication::palette();
    usePalette(false);
    const struct {
        const char* picture;
        QColor bar;
        std::optional<QColor> advertised;
    } bars[] = {
        {"tray-dark-panel.png", QColor(0x20, 0x21, 0x24), std::nullopt},
        {"tray-light-panel.png", QColor(0xF6, 0xF6, 0xF6), QColor(0x2E, 0x34, 0x36)},
    };
    for (const auto& bar : bars) {
        TrayBar tray(bar.bar.rgb(), pictureFolder() / (std::string(bar.picture) + ".log"));
        ASSERT_NE(tray.owner(), XCB_WINDOW_NONE) << "trayer did not take the tray";
        if (bar.advertised) tray.advertiseForeground(*bar.advertised);
        ASSERT_TRUE(test::spinEventLoopUntil([] { return TrayItem::available(); }, 10s));
        TrayItem item(model, TrayItem::Actions{[] {}, [] {}});
        item.show();
        QImage picture;
        test::spinEventLoopUntil(
            [&] {
                picture = tray.picture();
                return strongestContrast(picture, bar.bar) > 0.5;
            },
            10s);
        // Four times the size, pixel for pixel, so the picture can be judged in the docs.
        picture.scaled(picture.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(QString::fromStdString((pictureFolder() / bar.picture).string()));
        EXPECT_GT(strongestContrast(picture, bar.bar), 0.5) << bar.picture << ": the mark is lost in the bar";
    }
    QApplication::setPalette(original);
}

// The colour of the mark's most opaque pixel in the tray item's icon.
QColor markColour(const TrayItem& item) {
    const QImage icon = item.findChild<QSystemTrayIcon*>()->icon().pixmap(QSize(22, 22), 1.0).toImage();
    QColor strongest(Qt::transparent);
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (icon.pixelColor(x, y).alpha() > strongest.alpha()) strongest = icon.pixelColor(x, y);
    return strongest;
}

// A tray that changes its colours (the user switched the panel's theme) is followed when the
// desktop says its theme changed.
TEST_F(AppScreens, TheMarkFollowsTheBarWhenTheThemeChanges) {
    TrayBar tray(QColor(0xF6, 0xF6, 0xF6).rgb(), pictureFolder() / "tray-theme-change.log");
    ASSERT_NE(tray.owner(), XCB_WINDOW_NONE) << "trayer did not take the tray";
    tray.advertiseForeground(QColor(0x2E, 0x34, 0x36));
    TrayItem item(model, TrayItem::Actions{[] {}, [] {}});
    EXPECT_EQ(markColour(item).name(), "#2e3436");

    tray.advertiseForeground(QColor(0xEE, 0xEE, 0xEC));
    emit DesktopAppearance::shared().changed();
    EXPECT_EQ(markColour(item).name(), "#eeeeec");
}

// Where a StatusNotifierItem host watches the bus and the symbolic marks are installed, the tray
// gets them by name, to colour for its bar; without the host, the drawn mark.
TEST_F(AppScreens, ATrayThatColoursSymbolicIconsGetsTheInstalledMarkByName) {
    const auto theme = pictureFolder() / "icon-theme";
    const auto status = theme / "hicolor" / "scalable" / "status";
    std::filesystem::create_directories(status);
    for (const char* name : {"ovrin-tray-symbolic.svg", "ovrin-tray-recording-symbolic.svg"})
        std::filesystem::copy_file(std::filesystem::path(OVRIN_SOURCE_DIR) / "data" / "icons" / name, status / name,
                                   std::filesystem::copy_options::overwrite_existing);
    const QStringList searchPaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({QString::fromStdString(theme.string()), QStringLiteral("/usr/share/icons")});
    const auto trayIcon = [](const TrayItem& item) { return item.findChild<QSystemTrayIcon*>()->icon(); };

    {
        TrayItem drawn(model, TrayItem::Actions{[] {}, [] {}});
        EXPECT_EQ(trayIcon(drawn).name(), QString()) << "no host: the mark drawn for the bar";
    }

    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(watcher));
    {
        TrayItem named(model, TrayItem::Actions{[] {}, [] {}});
        EXPECT_EQ(trayIcon(named).name(), "ovrin-tray-symbolic");
        listen();
        EXPECT_EQ(trayIcon(named).name(), "ovrin-tray-recording-symbolic");
        model->cancel();
        executor.runUntilIdle();
    }
    QDBusConnection::sessionBus().unregisterService(watcher);
    QIcon::setThemeSearchPaths(searchPaths);
}

class WorkspaceScreens : public ControllerTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        usePalette(false);
        ControllerTest::TearDown();
    }

    // The controller's clock brought to the real one, `ago` behind it, so that the levels given
    // afterwards end about now and the meter draws them.
    void keepRealTime(std::chrono::milliseconds ago) {
        const auto target = std::chrono::system_clock::now() - ago;
        if (target > executor.wallNow())
            executor.advance(std::chrono::duration_cast<async::Duration>(target - executor.wallNow()));
    }

    // Three seconds of speech with pauses, as the microphone reports it.
    void speak() {
        for (int buffer = 0; buffer < 36; ++buffer) {
            const float swing = buffer % 12 < 7 ? 0.55f + 0.4f * static_cast<float>(buffer % 3) / 2 : 0.05f;
            microphone->reportLevels({swing, swing * 0.8f, swing, swing * 0.7f}, 0.085);
            executor.advance(std::chrono::milliseconds(85));
        }
    }

    QImage photographWindow(MainWindow& window, const std::string& name) {
        window.move(40, 40);
        window.show();
        // The frame is known once the window manager has decorated the window; what activating it
        // set off (a vocabulary reload) has settled by the second picture.
        photograph(window, window.frameGeometry());
        executor.runUntilIdle();
        const auto picture = photograph(window, window.frameGeometry());
        const auto file = name + (GetParam() ? "-dark" : "") + ".png";
        picture.save(QString::fromStdString((pictureFolder() / file).string()));
        return picture;
    }
};

TEST_P(WorkspaceScreens, TheDictationPageWithAResult) {
    usePalette(GetParam());
    // As the program does: a desktop that names no icon theme still has Adwaita.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    speech->finalText = "Meet Jon at noon on Thursday, and bring the slides from the quarterly review.";
    listen(false);
    finish();
    MainWindow window(model, "Your vocabulary is kept on this computer.", {});
    EXPECT_EQ(window.windowTitle(), "Ovrin");
    EXPECT_EQ(window.size(), QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
    test::spinEventLoopUntil([&] { return window.dictationPage()->dryness() == 1; }, 3s);
    EXPECT_GT(distinctColours(photographWindow(window, "workspace-dictation")), 4);
}

// The key was pressed on the lock screen; once unlocked, the page says why nothing started.
TEST_P(WorkspaceScreens, TheDictationPageAfterAPressWhileLocked) {
    usePalette(GetParam());
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    MainWindow window(model, "Your vocabulary is kept on this computer.", {});
    shortcuts->onPressWhileLocked();
    executor.runUntilIdle();
    EXPECT_GT(distinctColours(photographWindow(window, "workspace-locked")), 4);
}

TEST_P(WorkspaceScreens, TheDictationPageWhileListening) {
    usePalette(GetParam());
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    keepRealTime(std::chrono::milliseconds(3200));
    MainWindow window(model, "Your vocabulary is kept on this computer.", {});
    listen(false);
    speech->reportPartial("Meet Jon at noon on Thursday");
    executor.runUntilIdle();
    speech->reportPartial("Meet Jon at noon on Thursday, and bring the slides");
    executor.runUntilIdle();
    speak();
    EXPECT_GT(distinctColours(photographWindow(window, "workspace-listening")), 4);
}

TEST_P(WorkspaceScreens, TheVocabularyPageWithTerms) {
    usePalette(GetParam());
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    auto service = std::make_shared<FakeVocabularyService>();
    service->terms = {"Jon", "NASA", "Kubernetes", "Siobhán", "PostgreSQL", "Dr. Okonkwo"};
    MainWindow window(model, {}, {}, {}, {&executor, service});
    window.showPage(WorkspacePage::vocabulary);
    window.move(40, 40);
    window.show();
    test::spinEventLoopUntil(
        [&] {
            executor.runUntilIdle();
            return window.vocabularyPage()->model().content() == VocabularyPageModel::Content::rows &&
                   !window.vocabularyPage()->model().working();
        },
        3s);
    EXPECT_GT(distinctColours(photographWindow(window, "workspace-vocabulary")), 4);
}

TEST_P(WorkspaceScreens, TheAccountPageAskingForTheCodeAndSignedIn) {
    usePalette(GetParam());
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    auto account = std::make_shared<FakeAccountSession>();
    model->connectAccount(account);
    executor.runUntilIdle();
    MainWindow window(model, {}, {}, {}, {&executor, std::make_shared<FakeVocabularyService>()}, account);
    window.showPage(WorkspacePage::account);
    for (auto* field : window.pageArea(WorkspacePage::account)->findChildren<QLineEdit*>()) {
        if (field->accessibleName() != "Email address") continue;
        field->setText("jo@example.com");
        emit field->textEdited(field->text());
        emit field->returnPressed();
    }
    executor.runUntilIdle();
    EXPECT_GT(distinctColours(photographWindow(window, "workspace-account-code")), 4);

    account->signIn("jo@example.com");
    executor.runUntilIdle();
    EXPECT_GT(distinctColours(photographWindow(window, "workspace-account")), 4);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, WorkspaceScreens, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace ovrin::testing
