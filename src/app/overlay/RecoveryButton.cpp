/*
 * Draws the recovery action as text only: centred, on one line, in a semibold overlay font and the
 * palette's text colour, underlined while the pointer is over it. The hover handlers only repaint,
 * so `paintEvent` reads `underMouse()` again after each enter and leave. `setInk` swaps the
 * palette and repaints.
 */
#include "app/overlay/RecoveryButton.h"

#include "app/ink/InkPainting.h"
#include "app/overlay/OverlayFonts.h"

#include <QPainter>

namespace ovrin::app {

namespace {

constexpr double fontSize = 13;

}  // namespace

// With `NoFocus`, a click never takes keyboard focus. `WA_Hover` makes the button get hover
// updates.
RecoveryButton::RecoveryButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void RecoveryButton::setInk(const InkPalette& ink) {
    ink_ = ink;
    update();
}

void RecoveryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = overlayFont(fontSize, overlay_layout::FontWeight::semibold);
    font.setUnderline(underMouse());
    painter.setFont(font);
    painter.setPen(toQColor(ink_.text));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// The base handler runs first, so `underMouse()` is already current when the repaint reads it.
void RecoveryButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void RecoveryButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

}  // namespace ovrin::app
