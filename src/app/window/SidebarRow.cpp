/*
 * Draws and sizes one sidebar entry as a checkable button. The constructor takes the title from
 * the page, and setInk swaps the colours and repaints. paintEvent lays out the highlight, the
 * page's symbol and the title on the same grid of constants that sizeHint measures. focusInEvent
 * records how the focus arrived, and paintEvent reads that to decide on the ring.
 */
#include "app/window/SidebarRow.h"

#include "app/QtText.h"
#include "app/ink/InkFonts.h"
#include "app/ink/InkIcon.h"
#include "app/ink/InkPainting.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ovrin::app {

namespace {

// Horizontal layout, left to right: padding, a 20-pixel icon frame holding a 16-pixel icon, a gap,
// then the title.
constexpr int rowHeight = 32;
constexpr int padding = 10;
constexpr int iconFrame = 20;
constexpr int iconPixels = 16;
constexpr int gap = 8;

}  // namespace

SidebarRow::SidebarRow(WorkspacePage page, QWidget* parent) : QAbstractButton(parent), page_(page) {
    setText(qt(pageTitle(page)));
    setAccessibleName(text());
    setCheckable(true);
    setFont(inkFont(ink_fonts::body));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void SidebarRow::setInk(const InkPalette& ink) {
    ink_ = ink;
    update();
}

QSize SidebarRow::sizeHint() const {
    // For a title 60 pixels wide the width is 20 + 20 + 8 + 60 = 108; the height is 32 unless the
    // font's line height plus 8 is taller.
    return {2 * padding + iconFrame + gap + fontMetrics().horizontalAdvance(text()),
            std::max(rowHeight, fontMetrics().height() + 8)};
}

void SidebarRow::focusInEvent(QFocusEvent* event) {
    // Any other reason, such as a mouse click, clears the flag, so the ring goes away.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const bool ring = hasFocus() && keyboardFocus_;
    if (isChecked() || ring) {
        QPainterPath shape;
        // Inset by half a pixel so the 1-pixel ring stroke falls inside the widget.
        shape.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (isChecked()) painter.fillPath(shape, toQColor(ink_.text.withAlpha(0.1)));
        if (ring) {
            painter.setPen(QPen(toQColor(ink_.text.withAlpha(0.45)), 1));
            painter.drawPath(shape);
        }
    }
    const QColor iconColour = toQColor(isChecked() ? ink_.text : ink_.secondary);
    const QIcon icon = inkIcon(qt(pageIconName(page_)), iconColour, iconPixels);
    // Centred in its frame: x = 10 + (20 − 16) / 2 = 12, and likewise centred vertically in the
    // row.
    const QRect iconRect(padding + (iconFrame - iconPixels) / 2, (height() - iconPixels) / 2, iconPixels, iconPixels);
    icon.paint(&painter, iconRect);
    painter.setPen(toQColor(ink_.text));
    painter.setFont(font());
    painter.drawText(QRect(padding + iconFrame + gap, 0, width() - padding * 2 - iconFrame - gap, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace ovrin::app
