// The settings page as the X server shows it, light and dark, kept as pictures when
// OVRIN_SCREENSHOT_DIR names a folder. The desktop and the application object come from the
// overlay's pictures in this suite.
#include "ScreenPictures.h"
#include "support/QtEventLoop.h"

#include "app/ink/DesktopAppearance.h"
#include "app/pages/SettingsPage.h"
#include "core/dictation/ControllerFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>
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

class SettingsScreens : public ControllerTest, public ::testing::WithParamInterface<bool> {};

// Accessibility allowed and the microphone not, so both looks of a permission are in view.
TEST_P(SettingsScreens, ThePageInLightAndDark) {
    const bool dark = GetParam();
    const QPalette original = QApplication::palette();
    test::usePalette(dark);
    ASSERT_EQ(DesktopAppearance::shared().appearance() == Appearance::dark, dark);

    model->setShortcut(ShortcutChoice::rightOption);
    model->refreshShortcuts();
    executor.runUntilIdle();
    ASSERT_TRUE(model->accessibilityAllowed());
    microphoneGranted = false;
    SettingsPage page(model, {.version = "0.1.0", .fnKeyObservable = false, .openSoundSettings = {}});
    page.setWindowTitle("Settings");
    page.resize(640, 740);
    page.move(40, 40);
    page.show();
    const QImage picture = photograph(page);
    EXPECT_GT(distinctColours(picture), 4) << "the page drew nothing";
    const auto paper = DesktopAppearance::shared().palette().paper;
    EXPECT_EQ(
        picture.pixelColor(4, 4).name(),
        QColor::fromRgbF(static_cast<float>(paper.red), static_cast<float>(paper.green), static_cast<float>(paper.blue))
            .name());
    // Kept down to the version line, the foot of the page.
    const QLabel* version = nullptr;
    for (const QLabel* label : page.findChildren<QLabel*>())
        if (label->text() == "Ovrin 0.1.0") version = label;
    ASSERT_NE(version, nullptr);
    const int foot = version->mapTo(&page, QPoint(0, version->height())).y() + 24;
    picture.copy(0, 0, picture.width(), std::min(foot, picture.height()))
        .save(QString::fromStdString((pictureFolder() / (dark ? "settings-dark.png" : "settings.png")).string()));

    // Fn chosen and accessibility asked for: the Fn line and the repair guidance join the page.
    if (!dark) {
        model->setShortcut(ShortcutChoice::fn);
        shortcuts->keyboard = KeyboardAccess::accessibilityOff;
        model->refreshShortcuts();
        model->requestAccessibility();
        executor.runUntilIdle();
        ASSERT_TRUE(model->permissionGuidance().has_value());
        // The guidance sits with the permissions, at the foot of the page.
        auto* scroll = page.findChild<QScrollArea*>();
        QCoreApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        photograph(page).save(QString::fromStdString((pictureFolder() / "settings-guidance.png").string()));
    }
    // A German layout: Right Alt is AltGr, and the page says why the chord is the default.
    if (!dark) {
        model->setShortcut(ShortcutChoice::controlOptionSpace);
        shortcuts->keyboard = KeyboardAccess::allowed;
        model->refreshShortcuts();
        executor.runUntilIdle();
        page.setRightAltTypesCharacters(true);
        auto* scroll = page.findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        photograph(page).copy(0, 0, page.width(), 320).save(
            QString::fromStdString((pictureFolder() / "settings-altgr.png").string()));
    }
    page.hide();
    QApplication::setPalette(original);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, SettingsScreens, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace ovrin::testing
