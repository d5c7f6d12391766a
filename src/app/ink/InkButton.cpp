/*
 * Draws a push button as a capsule filled with the ink's text colour, its label in the paper
 * colour, in two sizes that differ in font, padding and height. The widget keeps a 2-pixel margin
 * on each side for the focus ring. hitButton uses the same inset capsule as painting, so presses
 * in the corners outside the rounded ends miss.
 */
#include "app/ink/InkButton.h"

#include "app/ink/InkFonts.h"
#include "app/ink/InkPainting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ovrin::app {

namespace {

QPainterPath capsule(const QRectF& bounds) {
    QPainterPath path;
    // Half the height as radius makes both ends full semicircles, for example 15 for a
    // 30-pixel-high body.
    const double radius = bounds.height() / 2;
    path.addRoundedRect(bounds, radius, radius);
    return path;
}

}  // namespace

InkButton::InkButton(const QString& text, Size size, QWidget* parent) : QPushButton(text, parent), size_(size) {
    setFont(inkFont(size == Size::large ? ink_fonts::body : ink_fonts::callout, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void InkButton::setInk(const InkPalette& ink) {
    ink_ = ink;
    update();
}

int InkButton::horizontalPadding() const { return size_ == Size::large ? 16 : 12; }
int InkButton::capsuleHeight() const { return size_ == Size::large ? 30 : 24; }

QSize InkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Room for the focus ring around the capsule.
    return {metrics.horizontalAdvance(text()) + 2 * horizontalPadding() + 4,
            std::max(capsuleHeight(), metrics.height() + 8) + 4};
}

bool InkButton::hitButton(const QPoint& position) const {
    return capsule(QRectF(rect()).adjusted(2, 2, -2, -2)).contains(position);
}

void InkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : disabledOpacity);
    const QRectF body = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.fillPath(capsule(body), toQColor(ink_.text.withAlpha(isDown() ? pressedFillOpacity : 1.0)));
    if (hasFocus()) {
        painter.setPen(QPen(toQColor(ink_.text.withAlpha(0.45)), 1.5));
        const QRectF ring = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    painter.setPen(toQColor(ink_.paper));
    painter.setFont(font());
    painter.drawText(body, Qt::AlignCenter, text());
}

}  // namespace ovrin::app
