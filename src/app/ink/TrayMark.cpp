#include "app/ink/TrayMark.h"

#include "app/ink/InkPainting.h"
#include "core/ui/SwellMeter.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace ovrin::app {

namespace {

// The mark is drawn in a square of this many units, scaled to each pixel size.
constexpr double frameUnits = 18;
constexpr int traySizes[] = {16, 22, 24, 32, 48, 64};
constexpr double haloPixels = 1.0;

}  // namespace

QIcon trayMark(bool writing, const QColor& foreground, const QColor& halo) {
    const double swell = writing ? swell_meter::markSwellWriting : swell_meter::markSwellIdle;
    const QPainterPath mark =
        toPainterPath(swell_meter::mark(Rect{0, 0, frameUnits, frameUnits}, swell_meter::markWeight, swell));
    QIcon icon;
    for (const int pixels : traySizes) {
        QPixmap pixmap(pixels, pixels);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixels / frameUnits, pixels / frameUnits);
        if (halo.alpha() > 0) {
            // Twice the edge's width, half of it hidden under the mark.
            painter.strokePath(mark, QPen(halo, haloPixels * 2 * frameUnits / pixels, Qt::SolidLine, Qt::RoundCap,
                                          Qt::RoundJoin));
        }
        painter.fillPath(mark, foreground);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace ovrin::app
