/*
 * Paints the swell mark from swell_meter::mark in a fixed 20-pixel square, filled with the
 * palette's text colour. The palette is read from DesktopAppearance at construction and replaced
 * on each of its changed signals.
 */
#include "app/window/SwellMarkWidget.h"

#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkPainting.h"
#include "core/ui/SwellMeter.h"

#include <QPainter>

namespace ovrin::app {

SwellMarkWidget::SwellMarkWidget(QWidget* parent) : QWidget(parent) {
    setFixedSize(side, side);
    setAccessibleName(QString());
    ink_ = DesktopAppearance::shared().palette();
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this,
            [this] { setInk(DesktopAppearance::shared().palette()); });
}

void SwellMarkWidget::setInk(const InkPalette& ink) {
    ink_ = ink;
    update();
}

void SwellMarkWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Weight and swell are the class constants, so the shape stays the same from paint to paint.
    painter.fillPath(toPainterPath(swell_meter::mark(Rect{0, 0, double(side), double(side)}, weight, swell)),
                     toQColor(ink_.text));
}

}  // namespace ovrin::app
