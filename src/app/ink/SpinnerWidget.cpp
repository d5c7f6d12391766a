#include "app/ink/SpinnerWidget.h"

#include "app/ink/InkPainting.h"
#include "core/ui/OverlayLayout.h"

#include <QPainter>

namespace ovrin::app {

namespace {

constexpr double lineWidth = 1.75;
constexpr double arcFraction = 0.7;
constexpr double miterLimit = 10;

}  // namespace

SpinnerWidget::SpinnerWidget(QWidget* parent) : AnimatedCanvas(parent) { setFixedSize(side, side); }

void SpinnerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(toQColor(ink().text), lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(miterLimit);
    painter.setPen(pen);
    // The stroke is centred on the circle, so the circle is inset by half the line.
    const double inset = lineWidth / 2;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double rotation = overlay_layout::spinnerRotation(frameTime(), reduceMotion());
    // Qt counts angles anticlockwise in sixteenths of a degree; the rotation turns clockwise.
    painter.drawArc(circle, static_cast<int>(-rotation * 16), static_cast<int>(-arcFraction * 360 * 16));
}

}  // namespace ovrin::app
