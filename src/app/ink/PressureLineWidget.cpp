/*
 * On each paint, asks the core for the marks of the current frame and paints them. The request is
 * built from the mode, the level samples, the widget size, the frame time, the reduced-motion flag
 * and the ink.
 */
#include "app/ink/PressureLineWidget.h"

#include "app/ink/InkPainting.h"
#include "core/ui/PressureLine.h"

#include <QPainter>

namespace ovrin::app {

// Keeps a reference to the history, so the history must outlive the widget.
PressureLineWidget::PressureLineWidget(const LevelHistory& levels, QWidget* parent)
    : AnimatedCanvas(parent), levels_(levels) {}

void PressureLineWidget::setMode(MeterMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    refresh();
}

void PressureLineWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Size canvas{static_cast<double>(width()), static_cast<double>(height())};
    const auto marks = pressure_line::frame(mode_, levels_.samples(), canvas, frameTime(), reduceMotion(), ink());
    paintMarks(painter, marks);
}

}  // namespace ovrin::app
