/*
 * Places and times the overlay panel. show measures the content with the panel's fonts, gives it
 * to the panel and puts the panel on a screen chosen by overlay_layout. It also starts a one-shot
 * timer when autoHide_ asks for a later hide. The timer hides the panel only when autoHide_.fired
 * accepts the pending hide. Desktop appearance changes reach the panel through applyAppearance.
 */
#include "app/overlay/OverlayWindow.h"

#include "app/ink/DesktopAppearance.h"
#include "app/overlay/OverlayFonts.h"
#include "app/overlay/OverlayPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <cmath>
#include <vector>

namespace ovrin::app {

namespace {

// Carries the screen's full geometry and then its available geometry.
overlay_layout::Screen toScreen(const QScreen& screen) {
    const QRect geometry = screen.geometry();
    const QRect available = screen.availableGeometry();
    return {{static_cast<double>(geometry.x()), static_cast<double>(geometry.y()),
             static_cast<double>(geometry.width()), static_cast<double>(geometry.height())},
            {static_cast<double>(available.x()), static_cast<double>(available.y()),
             static_cast<double>(available.width()), static_cast<double>(available.height())}};
}

std::optional<overlay_layout::Screen> toScreen(const QScreen* screen) {
    if (!screen) return std::nullopt;
    return toScreen(*screen);
}

}  // namespace

OverlayWindow::OverlayWindow(const LevelHistory& levels) : panel_(std::make_unique<OverlayPanel>(levels)) {
    dismissal_.setSingleShot(true);
    QObject::connect(&dismissal_, &QTimer::timeout, [this] { dismiss(); });
    // The panel is the connection's context, so the connection ends when the panel is destroyed.
    QObject::connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, panel_.get(),
                     [this] { applyAppearance(); });
    applyAppearance();
}

OverlayWindow::~OverlayWindow() = default;

void OverlayWindow::show(Content content) {
    dismissal_.stop();
    // Any earlier timer is stopped first. When autoHide_ returns nothing, no timer starts and the
    // panel stays until hide is called.
    pendingHide_ = autoHide_.shown(content.dismissAfter);
    const Size size = overlay_layout::size(content, FontMetricsMeasure());
    panel_->setContent(content);
    place(size);
    panel_->show();
    if (pendingHide_) {
        // Seconds become whole milliseconds, rounded: 2.5 gives 2500.
        dismissal_.start(std::chrono::milliseconds(std::llround(pendingHide_->seconds * 1000)));
    }
}

void OverlayWindow::hide() {
    dismissal_.stop();
    autoHide_.hidden();
    pendingHide_.reset();
    panel_->hide();
}

void OverlayWindow::dismiss() {
    // The pending hide is cleared once it is accepted, so it cannot take effect twice.
    if (pendingHide_ && autoHide_.fired(*pendingHide_)) {
        pendingHide_.reset();
        panel_->hide();
    }
}

void OverlayWindow::applyAppearance() {
    const DesktopAppearance& appearance = DesktopAppearance::shared();
    panel_->setInk(appearance.palette(), appearance.reduceMotion());
}

void OverlayWindow::place(Size size) {
    // Rounds the layout's fractional size up so the content fits: 120.2 by 36 becomes 121 by 36.
    const QSize pixels(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)));
    // The current screen is offered to screenFor only while the panel is visible; a hidden panel
    // is placed from the pointer and the screen list.
    const std::optional<overlay_layout::Screen> visibleOn =
        panel_->isVisible() ? toScreen(panel_->screen()) : std::nullopt;
    std::vector<overlay_layout::Screen> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(toScreen(*screen));
    const QPoint pointer = QCursor::pos();
    const auto screen = overlay_layout::screenFor(visibleOn, screens, Point{double(pointer.x()), double(pointer.y())},
                                                  toScreen(QGuiApplication::primaryScreen()));
    // With no screen to place on, the panel keeps its position and only takes the new size.
    if (!screen) {
        panel_->resize(pixels);
        return;
    }
    const Rect frame = overlay_layout::frameOn(*screen, size);
    panel_->setGeometry(
        QRect(QPoint(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y))), pixels));
}

std::unique_ptr<RecordingOverlay> makeOverlayWindow(const LevelHistory& levels) {
    return std::make_unique<OverlayWindow>(levels);
}

}  // namespace ovrin::app
