/*
 * Paints a checkable button as a rounded track with a knob, using the shared palette and
 * repainting whenever the appearance changes. The widget is the track plus a focus-ring margin on
 * every side. Painting reads the checked, enabled and focus states at paint time.
 */
#include "app/ink/InkSwitch.h"

#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkPainting.h"

#include <QPainter>

namespace ovrin::app {

namespace {

constexpr QSize trackSize(34, 20);
constexpr double knobInset = 2;
constexpr double focusRing = 2;
}  // namespace

InkSwitch::InkSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

// Room around the track for the focus ring.
QSize InkSwitch::sizeHint() const {
    // The margin is two ring widths in total, one per side, so the 34x20 track gives a 38x24 hint.
    const int margin = static_cast<int>(2 * focusRing);
    return trackSize + QSize(margin, margin);
}

void InkSwitch::paintEvent(QPaintEvent*) {
    const InkPalette ink = DesktopAppearance::shared().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Opacity applies to every later draw, fading the ring, track and knob together.
    if (!isEnabled()) painter.setOpacity(disabledInkOpacity);

    const QRectF track = QRectF(QPointF(0, 0), QSizeF(trackSize)).translated(focusRing, focusRing);
    const double radius = track.height() / 2;
    if (hasFocus()) {
        painter.setPen(QPen(toQColor(ink.secondary.withAlpha(0.6)), focusRing));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so growing the track by half the pen width puts the
        // ring's inner edge on the track and its outer edge on the widget border: 1..37 with a
        // 2-pixel pen covers 0..38.
        const QRectF ring = track.adjusted(-focusRing / 2, -focusRing / 2, focusRing / 2, focusRing / 2);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(isChecked() ? ink.secondary : ink.text.withAlpha(0.22)));
    painter.drawRoundedRect(track, radius, radius);

    // The knob is the track height less both insets, 20 - 4 = 16. Unchecked it sits at left + 2;
    // checked it starts at 36 - 2 - 16 = 18, leaving 2 pixels before the track's right edge.
    const double knob = track.height() - 2 * knobInset;
    const double x = isChecked() ? track.right() - knobInset - knob : track.left() + knobInset;
    painter.setBrush(toQColor(ink.paper));
    painter.drawEllipse(QRectF(x, track.top() + knobInset, knob, knob));
}

}  // namespace ovrin::app
