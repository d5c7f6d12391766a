// The tray item's menu and the main window as the X server shows them, kept as pictures when
// OVRIN_SCREENSHOT_DIR names a folder. The desktop and the application object come from the
// overlay's pictures in this suite.
#include "support/QtEventLoop.h"

#include "app/tray/TrayItem.h"
#include "app/window/MainWindow.h"
#include "core/dictation/ControllerFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace ovrin::testing {
namespace {

using namespace std::chrono_literals;
using namespace ovrin::app;

std::filesystem::path pictureFolder() {
    if (const char* folder = std::getenv("OVRIN_SCREENSHOT_DIR"); folder && *folder) return folder;
    const auto folder = std::filesystem::temp_directory_path() / "ovrin-screens";
    std::filesystem::create_directories(folder);
    return folder;
}

// The pixels of `area` from the X server, once `window` is mapped and has had time to draw. A
// window shown while the window manager was still starting may never be mapped: it is shown
// again then, as a user would open it again.
QImage photograph(QWidget& window, const QRect& area) {
    const auto exposed = [&] { return window.windowHandle() && window.windowHandle()->isExposed(); };
    for (int attempt = 0; attempt < 3 && !test::spinEventLoopUntil(exposed, 4s); ++attempt) {
        window.hide();
        window.show();
    }
    test::spinEventLoopUntil([] { return false; }, 400ms);
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

int distinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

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

TEST_F(AppScreens, TheMainWindowShowsTheLastResult) {
    speech->finalText = "Meet Jon at noon, and bring the slides.";
    listen(false);
    finish();
    MainWindow window(model, "Your vocabulary is kept on this computer.", {});
    EXPECT_EQ(window.windowTitle(), "Ovrin");
    EXPECT_EQ(window.size(), QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
    window.move(40, 40);
    window.show();
    const auto picture = photograph(window, window.frameGeometry());
    EXPECT_GT(distinctColours(picture), 4);
    picture.save(QString::fromStdString((pictureFolder() / "main-window.png").string()));
}

}  // namespace
}  // namespace ovrin::testing
