/*
 * Screen tests for the overlay, run against a private desktop session that a global environment
 * starts together with one QApplication on the xcb platform. A full-screen Backdrop of a known
 * colour sits under the overlay and counts the clicks that reach it. Each test shows the
 * OverlayWindow, waits until the X server has exposed it, grabs the screen around the panel and
 * counts pixels near the ink's paper and text colours, saving the grabs into the picture folder. A
 * click test drives the pointer with xdotool, and a fake portal settings object on a second bus
 * connection drives DesktopAppearance through a theme change.
 */
#include "ScreenPictures.h"
#include "support/DesktopProgram.h"
#include "support/DesktopSession.h"
#include "support/QtEventLoop.h"

#include "app/ink/AnimatedCanvas.h"
#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkPainting.h"
#include "app/overlay/OverlayPanel.h"
#include "app/overlay/OverlayWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ovrin::app {
namespace {

using namespace std::chrono_literals;
using Content = RecordingOverlay::Content;

// The overlay's pictures come from the X server of a desktop of the test's own.
class Desktop : public ::testing::Environment {
public:
    // Owned by the environment: created in SetUp, deleted in TearDown and reset to null.
    static inline test::DesktopSession* session = nullptr;
    void SetUp() override {
        session = new test::DesktopSession();
        // Set once the session is up and before the QApplication exists, since Qt chooses its
        // platform plugin when the application is constructed.
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Static because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "ovrin-screens-tests";
        static char* argv[] = {name, nullptr};
        // The pointer is deliberately dropped so the application outlives every test and gtest's
        // teardown.
        new QApplication(argc, argv);  // kept to the end of the process
    }
    void TearDown() override {
        delete session;
        session = nullptr;
    }
};
// Registered at namespace scope so gtest owns the environment and runs SetUp before any test in
// the binary.
const auto* const desktop = ::testing::AddGlobalTestEnvironment(new Desktop);

const QColor backdropColour(0x6B, 0x8C, 0xAE);

// A plain window over the whole screen, so what lies around the panel is known, and which counts
// the clicks that reach it.
class Backdrop : public QWidget {
public:
    // Bypassing the window manager keeps the geometry exactly the screen's, with no frame or
    // decoration.
    Backdrop() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        QPalette palette;
        palette.setColor(QPalette::Window, backdropColour);
        setPalette(palette);
        setAutoFillBackground(true);
    }
    int clicks = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

// The predicate is never true, so this always spins the event loop for the whole duration.
void settle(std::chrono::milliseconds duration) {
    test::spinEventLoopUntil([] { return false; }, duration);
}

// Shown, mapped by the X server and given a moment to draw.
void showAndSettle(OverlayWindow& overlay, const RecordingOverlay::Content& content) {
    overlay.show(content);
    // Waits at most ten seconds for a native window that the X server reports as exposed; drawing
    // may still lag, hence the extra settle.
    test::spinEventLoopUntil(
        [&] { return overlay.panel().windowHandle() && overlay.panel().windowHandle()->isExposed(); }, 10s);
    settle(300ms);
}

// Sum of channel differences, from 0 to 765; for example (0x6B,0x8C,0xAE) against (0x70,0x8C,0xAE)
// gives 5.
int distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Bounds are inclusive and in image coordinates; the area must lie inside the image.
int countNear(const QImage& image, const QRect& area, QColor colour, int tolerance) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += distance(image.pixelColor(x, y), colour) <= tolerance;
    return count;
}

// Loud speech over the last second and a little ahead, as the microphone stamps it.
void fillWithSpeech(LevelHistory& levels) {
    const std::array<float, 4> loud{0.8f, 0.95f, 0.9f, 1.0f};
    const double now = frameTime();
    // Entries 85 ms apart from one second before frameTime to 1.5 s after it: 30 pushes, for k
    // from 0 to 29.
    for (double at = now - 1.0; at < now + 1.5; at += 0.085) levels.push(loud, 0.085, at);
}

struct Picture {
    std::string name;
    Content content;
    bool inkedText = true;
};

Content content(std::string status, std::string detail, bool processing = false) {
    Content content;
    content.status = std::move(status);
    content.detail = std::move(detail);
    content.processing = processing;
    return content;
}

std::vector<Picture> pictures() {
    Content recovery = content("Couldn’t paste. Result saved.", "The result is on the clipboard");
    recovery.recoveryTitle = "Copy";
    recovery.recover = [] {};
    return {
        {"listening", content("Listening", "Release Right Alt to stop")},
        {"processing", content("Transcribing…", "", true)},
        {"message",
         content("Microphone unavailable", "Allow microphone access in your sound settings, then try again.")},
        {"recovery", recovery},
        {"copied", content("Copied", "Ready to paste")},
    };
}

class OverlayScreens : public ::testing::TestWithParam<bool> {};

TEST_P(OverlayScreens, EveryStateShowsItsPanelOverTheDesktop) {
    const bool dark = GetParam();
    test::usePalette(dark);
    Backdrop backdrop;
    backdrop.show();
    LevelHistory levels;
    OverlayWindow overlay(levels);
    const auto folder = test::pictureFolder();
    // Away from where the panels go, so that no action shows its hover underline.
    ASSERT_EQ(test::runWhileLoopTurns("xdotool mousemove 5 5"), 0);

    for (const auto& picture : pictures()) {
        SCOPED_TRACE(picture.name);
        // Levels are filled only before the listening picture and never cleared, so the states
        // after it keep that history.
        if (picture.name == "listening") fillWithSpeech(levels);
        showAndSettle(overlay, picture.content);
        const InkPalette& ink = overlay.panel().ink();
        // The panel's ink must follow the palette chosen above: light paper exactly when the test
        // is not dark.
        ASSERT_EQ(ink.paper == ink::light.paper, !dark);

        const QRect panel = overlay.panel().geometry();
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect available = screen->availableGeometry();
        // Doubling both sides compares centres without halving; with an available area from 0 to
        // 1920 and a panel 400 wide, x must be 760.
        EXPECT_EQ(panel.x() * 2 + panel.width(), available.x() * 2 + available.width());
        // The panel's bottom edge sits 24 pixels above the bottom of the available area.
        EXPECT_EQ(panel.y() + panel.height(), available.y() + available.height() - 24);
        // The grab adds a 16-pixel margin on every side, so inside is the panel's rectangle in
        // image coordinates.
        const QRect around = panel.adjusted(-16, -16, 16, 16);
        const QRect inside = QRect(QPoint(16, 16), panel.size());
        const int area = inside.width() * inside.height();
        QImage image;
        int paper = 0, inked = 0;
        // A busy machine may take a while to map and paint the panel.
        test::spinEventLoopUntil(
            [&] {
                image = screen->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
                // Paper must match closely, within 6, while text gets 90 for anti-aliased edges;
                // the wait ends once over a third of the panel is paper and over 12 pixels are
                // ink.
                paper = countNear(image, inside, toQColor(ink.paper), 6);
                inked = countNear(image, inside, toQColor(ink.text), 90);
                return paper > area / 3 && inked > 12;
            },
            10s);
        const std::string file = "overlay-" + picture.name + (dark ? "-dark" : "") + ".png";
        image.save(QString::fromStdString((folder / file).string()));
        EXPECT_GT(paper, area / 3) << "paper";
        EXPECT_GT(inked, 12) << "ink";
        // Around the panel, and in its rounded-off corners, the desktop shows through.
        for (const QPoint outside :
             {QPoint(2, 2), QPoint(image.width() - 3, image.height() - 3), inside.topLeft(), inside.bottomRight()})
            EXPECT_LE(distance(image.pixelColor(outside), backdropColour), 6) << outside.x() << "," << outside.y();
        // The whole screen is saved once, for the light listening state only.
        if (picture.name == "listening" && !dark)
            screen->grabWindow(0).save(QString::fromStdString((folder / "overlay-on-screen.png").string()));
    }
    overlay.hide();
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, OverlayScreens, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

// Clicks land in the window under the panel unless the panel offers a recovery action.
TEST(OverlayClicks, PassThroughUnlessARecoveryIsOffered) {
    test::usePalette(false);
    Backdrop backdrop;
    backdrop.show();
    LevelHistory levels;
    OverlayWindow overlay(levels);
    // A state with no recovery action, so a click on the panel's centre should reach the backdrop.
    showAndSettle(overlay, content("Listening", ""));
    const QPoint centre = overlay.panel().geometry().center();
    const std::string click =
        "xdotool mousemove " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) + " click 1";
    // The xdotool command must exit with status 0.
    ASSERT_EQ(test::runWhileLoopTurns(click), 0);
    settle(200ms);
    EXPECT_EQ(backdrop.clicks, 1);

    int recovered = 0;
    Content recovery = content("Couldn’t paste. Result saved.", "");
    recovery.recoveryTitle = "Copy";
    recovery.recover = [&] { ++recovered; };
    showAndSettle(overlay, recovery);
    const QRect button = overlay.panel().geometry();
    // A point 26 pixels in from the panel's right edge on its vertical centre, where the test
    // expects the recovery action.
    const QPoint action(button.right() - 16 - 10, button.center().y());
    ASSERT_EQ(test::runWhileLoopTurns("xdotool mousemove " + std::to_string(action.x()) + " " +
                                      std::to_string(action.y()) + " click 1"),
              0);
    EXPECT_TRUE(test::spinEventLoopUntil([&] { return recovered == 1; }, 5s));
    // The count stays at one: the panel took this click and the backdrop did not see it.
    EXPECT_EQ(backdrop.clicks, 1);
    // The click ran the action without giving any widget keyboard focus.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

}  // namespace
}  // namespace ovrin::app

namespace ovrin::app {
namespace {

// The desktop portal's settings as GNOME's answers them: values wrapped in one variant more
// than the setting has, and changes announced by a signal.
class FakePortalSettings : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Only Read calls carrying a namespace and a key are answered; returning false leaves any
    // other message unhandled here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.portal.Settings") ||
            message.member() != QLatin1String("Read") || message.arguments().size() != 2)
            return false;
        const QString key = message.arguments().at(1).toString();
        QVariant value;
        // In the portal's colour-scheme setting 1 means prefer dark, which the test below expects
        // to see.
        if (key == QLatin1String("color-scheme")) value = QVariant::fromValue(uint(1));
        else if (key == QLatin1String("enable-animations")) value = QVariant(false);
        else {
            // Unknown keys get a NotFound error reply, and true marks the message as handled.
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), key));
            return true;
        }
        // The value is wrapped in two variants, one more than the setting has.
        connection.send(
            message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))));
        return true;
    }
};

TEST(DesktopAppearanceOnTheBus, FollowsThePortalsColourSchemeAndAnimations) {
    test::usePalette(false);
    // A second, separately named connection owns the portal service, so DesktopAppearance's calls
    // travel over the bus to this object.
    QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.isConnected());
    FakePortalSettings settings;
    ASSERT_TRUE(portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    // Built after the service is registered so its first reads find the fake portal.
    DesktopAppearance appearance;
    EXPECT_TRUE(test::spinEventLoopUntil(
        [&] { return appearance.appearance() == Appearance::dark && appearance.reduceMotion(); }, 10s));
    // A light palette has no dark window colour to lend: the paper still comes out dark.
    EXPECT_LT(toQColor(appearance.palette().paper).lightnessF(), 0.3);

    QDBusMessage changed =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                   QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    // Namespace, key and value wrapped once; 2 means prefer light.
    changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
            << QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(2))));
    ASSERT_TRUE(portalBus.send(changed));
    EXPECT_TRUE(test::spinEventLoopUntil([&] { return appearance.appearance() == Appearance::light; }, 10s));
    EXPECT_EQ(appearance.palette(), ink::light);
    // No change was announced for enable-animations, so reduced motion stays on.
    EXPECT_TRUE(appearance.reduceMotion());

    // Releasing the name and path lets later tests register their own portal.
    portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
}

}  // namespace
}  // namespace ovrin::app
