/*
 * Paints a one-pixel, full-width line in the shared palette's rule colour and repaints it whenever
 * the desktop appearance changes.
 */
#include "app/ink/InkRule.h"

#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkPainting.h"

#include <QPainter>

namespace ovrin::app {

InkRule::InkRule(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // qOverload selects the no-argument update(), because QWidget::update is overloaded.
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void InkRule::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), toQColor(DesktopAppearance::shared().palette().rule));
}

}  // namespace ovrin::app
