/*
 * Drives the recording overlay through its show and hide calls and checks the panel it owns. The
 * checks cover window flags that keep it from taking focus, click-through except while a recovery
 * is offered, its size for each kind of content, its place on screen, its timed self-hiding, and
 * which live widget animates. Two helpers build the content values passed to show. A last test
 * checks that the desktop appearance follows the application palette and signals its changes.
 */
#include "UiApplication.h"

#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkPainting.h"
#include "app/ink/SpinnerWidget.h"
#include "app/ink/SwellMeterWidget.h"
#include "app/overlay/OverlayPanel.h"
#include "app/overlay/OverlayWindow.h"
#include "app/overlay/RecoveryButton.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

namespace ovrin::app {
namespace {

using Content = RecordingOverlay::Content;
using namespace std::chrono_literals;

// Builds a plain content value. Unless a dismiss delay is given, the panel stays until it is
// hidden or shown again.
Content shown(std::string status, std::string detail = {}, bool processing = false,
              std::optional<double> dismissAfter = std::nullopt) {
    Content content;
    content.status = std::move(status);
    content.detail = std::move(detail);
    content.processing = processing;
    content.dismissAfter = dismissAfter;
    return content;
}

// A recovery content is a plain one plus an action title and the callback that a click on the
// recovery button runs.
Content recovery(std::string status, std::string title, RecordingOverlay::Action recover, std::string detail = {}) {
    Content content = shown(std::move(status), std::move(detail));
    content.recoveryTitle = std::move(title);
    content.recover = std::move(recover);
    return content;
}

class OverlayWindowTest : public ::testing::Test {
protected:
    // The panel counts as taking clicks only when the widget attribute and the native window flag
    // both allow it. A mismatch between the two fails the test on its own. With no native window,
    // the window side counts as not taking clicks.
    bool takesClicks() {
        const QWindow* window = overlay.panel().windowHandle();
        const bool widgetTakes = !overlay.panel().testAttribute(Qt::WA_TransparentForMouseEvents);
        const bool windowTakes = window && !window->flags().testFlag(Qt::WindowTransparentForInput);
        EXPECT_EQ(widgetTakes, windowTakes);
        return widgetTakes && windowTakes;
    }

    QApplication& application = test::uiApplication();  // before any widget
    LevelHistory levels;
    OverlayWindow overlay{levels};
};

TEST_F(OverlayWindowTest, FloatsWithoutEverTakingFocus) {
    overlay.show(shown("Listening", "Release Right Alt to stop"));
    QWidget& panel = overlay.panel();
    const Qt::WindowFlags flags = panel.windowFlags();
    for (const auto flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus,
                            Qt::X11BypassWindowManagerHint})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    // The accessible name joins status and detail with a comma and a space.
    EXPECT_EQ(panel.accessibleName(), QStringLiteral("Listening, Release Right Alt to stop"));
}

TEST_F(OverlayWindowTest, TakesClicksOnlyWhileOfferingARecovery) {
    overlay.show(shown("Listening"));
    EXPECT_FALSE(takesClicks());
    overlay.show(recovery("Couldn’t paste. Result saved.", "Copy", [] {}));
    EXPECT_TRUE(takesClicks());
    // While a recovery is offered, the accessible name is a fixed phrase rather than the status
    // text.
    EXPECT_EQ(overlay.panel().accessibleName(), QStringLiteral("Dictation needs attention"));
    overlay.show(shown("Copied", "Ready to paste"));
    EXPECT_FALSE(takesClicks());
}

TEST_F(OverlayWindowTest, ClickingTheRecoveryActionRunsIt) {
    int recovered = 0;
    overlay.show(recovery(
        "Couldn’t paste. Result saved.", "Copy", [&] { ++recovered; }, "The result is on the clipboard"));
    RecoveryButton& button = overlay.panel().recoveryButton();
    ASSERT_TRUE(button.isVisible());
    EXPECT_EQ(button.toolTip(), QStringLiteral("The result is on the clipboard"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("The result is on the clipboard"));
    // The button takes no focus, so clicking it leaves focus untouched, as the last check asserts.
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);

    const QPointF centre = QRectF(button.rect()).center();
    // Press and release go straight to the button at its centre, in local and global coordinates,
    // with no event loop turn between them.
    QMouseEvent press(QEvent::MouseButtonPress, centre, button.mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button.mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &press);
    QCoreApplication::sendEvent(&button, &release);
    EXPECT_EQ(recovered, 1);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

// Width of the text in the application font at the given pixel size and weight, rounded up to
// whole pixels so it can be summed into an expected panel width.
double textWidth(const QString& text, int pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

TEST_F(OverlayWindowTest, SizeFollowsWhatItShows) {
    const struct {
        Content content;
        QSize size;
    } cases[] = {
        {shown("Listening"), {72, 36}},
        {shown("Finishing…"), {72, 36}},
        {shown("Transcribing…", {}, true), {72, 36}},
        {shown("Copied", "Ready to paste", true), {96, 36}},
        {shown("Microphone unavailable", "Allow microphone access"), {240, 36}},
        {shown("Listening…"), {240, 36}},
    };
    // Plain sizes take only the widths 72, 96 and 240, all 36 high. The text decides which width
    // applies, so "Listening" and "Listening…" land on different ones.
    for (const auto& [content, size] : cases) {
        overlay.show(content);
        EXPECT_EQ(overlay.panel().size(), size) << content.status;
    }

    overlay.show(recovery("Couldn’t paste. Result saved.", "Copy", [] {}));
    const double message = textWidth(QStringLiteral("Couldn’t paste. Result saved."), 13, QFont::Normal);
    // The action side is never narrower than 36 pixels.
    const double action = std::max(textWidth(QStringLiteral("Copy"), 13, QFont::DemiBold), 36.0);
    EXPECT_EQ(overlay.panel().height(), 44);
    // A recovery panel is 44 high, taller than the plain 36. Its width is message plus action plus
    // 48, truncated to int.
    EXPECT_EQ(overlay.panel().width(), static_cast<int>(message + action + 48));
    // A short action still gets the minimum hit width.
    overlay.show(recovery("Failed.", "X", [] {}));
    // With "X" the action falls to its 36 minimum, so the width is the message plus 36 plus 48,
    // that is plus 84.
    EXPECT_EQ(overlay.panel().width(), static_cast<int>(textWidth(QStringLiteral("Failed."), 13, QFont::Normal) + 84));
}

TEST_F(OverlayWindowTest, SitsCentredAboveTheBottomOfTheScreen) {
    overlay.show(shown("Listening"));
    const QRect available = overlay.panel().screen()->availableGeometry();
    const QRect frame = overlay.panel().geometry();
    // Doubling the left edges compares the two centres without halving odd widths.
    EXPECT_EQ(frame.x() * 2 + frame.width(), available.x() * 2 + available.width());
    // The bottom edge sits 24 pixels above the bottom of the screen's available area.
    EXPECT_EQ(frame.y() + frame.height(), available.y() + available.height() - 24);
}

TEST_F(OverlayWindowTest, HidesItselfAfterTheDelayOfTheLatestShow) {
    overlay.show(shown("Copied", "Ready to paste", false, 0.05));
    EXPECT_TRUE(overlay.panel().isVisible());
    // The 0.05 second delay hides the panel by itself once the event loop runs. The five seconds
    // only bounds the wait.
    EXPECT_TRUE(test::spinEventLoopUntil([&] { return !overlay.panel().isVisible(); }, 5s));

    // A show without a delay cancels the earlier one's.
    overlay.show(shown("Copied", {}, false, 0.05));
    overlay.show(shown("Listening"));
    // 300 milliseconds is well past the cancelled 50. A panel that is still visible shows that the
    // plain show disarmed the timer.
    test::turnEventLoopFor(300ms);
    EXPECT_TRUE(overlay.panel().isVisible());

    // Only the second delay counts.
    overlay.show(shown("Copied", {}, false, 0.05));
    overlay.show(shown("Copied", {}, false, 0.6));
    // 250 milliseconds is past the first delay of 50 but before the second of 600, so only the
    // latest delay is armed.
    test::turnEventLoopFor(250ms);
    EXPECT_TRUE(overlay.panel().isVisible());
    EXPECT_TRUE(test::spinEventLoopUntil([&] { return !overlay.panel().isVisible(); }, 5s));

    // The owner's hide also disarms it: a later plain show stays.
    overlay.show(shown("Copied", {}, false, 0.05));
    overlay.hide();
    EXPECT_FALSE(overlay.panel().isVisible());
    overlay.show(shown("Listening"));
    test::turnEventLoopFor(300ms);
    EXPECT_TRUE(overlay.panel().isVisible());
}

TEST_F(OverlayWindowTest, AnimatesOnlyTheLiveContentWhileShown) {
    overlay.show(shown("Listening"));
    EXPECT_TRUE(overlay.panel().meter().isAnimating());
    EXPECT_FALSE(overlay.panel().spinner().isAnimating());

    // The processing flag swaps the live widget: the spinner turns and the meter stops.
    overlay.show(shown("Transcribing…", {}, true));
    EXPECT_FALSE(overlay.panel().meter().isAnimating());
    EXPECT_TRUE(overlay.panel().spinner().isAnimating());

    // An error status without the processing flag leaves both widgets still.
    overlay.show(shown("Microphone unavailable"));
    EXPECT_FALSE(overlay.panel().meter().isAnimating());
    EXPECT_FALSE(overlay.panel().spinner().isAnimating());

    overlay.show(shown("Finishing…"));
    EXPECT_TRUE(overlay.panel().meter().isAnimating());
    overlay.hide();
    // Hiding stops the meter even though its content is still a live one.
    EXPECT_FALSE(overlay.panel().meter().isAnimating());
}

TEST(DesktopAppearance, FollowsTheApplicationPalette) {
    QApplication& application = test::uiApplication();
    const QPalette original = QApplication::palette();
    DesktopAppearance appearance;
    int changes = 0;
    QObject::connect(&appearance, &DesktopAppearance::changed, [&] { ++changes; });

    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x33));
    application.setPalette(dark);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(appearance.appearance(), Appearance::dark);
    // In the dark appearance the paper takes the palette's window colour exactly, while the text
    // comes from the dark ink palette.
    EXPECT_EQ(toQColor(appearance.palette().paper).rgb(), QColor(0x30, 0x30, 0x33).rgb());
    EXPECT_EQ(appearance.palette().text, ink::dark({}).text);

    QPalette light = original;
    light.setColor(QPalette::Window, QColor(0xF6, 0xF5, 0xF4));
    application.setPalette(light);
    // A light window colour yields the whole fixed light ink palette.
    EXPECT_EQ(appearance.palette(), ink::light);
    application.setPalette(original);
}

}  // namespace
}  // namespace ovrin::app
