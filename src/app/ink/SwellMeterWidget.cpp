/*
 * Draws the compact meter by passing the mode, the shared level history, the widget's size, the
 * frame time and the ink to swell_meter::frame, then paints the shape it returns.
 */
#include "app/ink/SwellMeterWidget.h"

#include "app/ink/InkPainting.h"
#include "core/ui/SwellMeter.h"

#include <QPainter>

namespace ovrin::app {

SwellMeterWidget::SwellMeterWidget(const LevelHistory& levels, QWidget* parent)
    : AnimatedCanvas(parent), levels_(levels) {}

void SwellMeterWidget::setMode(MeterMode mode) {
    // An unchanged mode schedules no repaint.
    if (mode == mode_) return;
    mode_ = mode;
    refresh();
}

void SwellMeterWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Size canvas{static_cast<double>(width()), static_cast<double>(height())};
    paintSwell(painter, swell_meter::frame(mode_, levels_, canvas, frameTime(), reduceMotion(), ink()));
}

}  // namespace ovrin::app
