/*
 * Recolours a theme icon into one flat colour. It builds a square pixmap at device ratios 1 and 2
 * and registers each pixmap for both the normal and disabled modes.
 */
#include "app/ink/InkIcon.h"

#include <QPainter>
#include <QPixmap>

namespace ovrin::app {

QIcon inkIcon(const QString& themeName, const QColor& colour, int pixels) {
    const QIcon source = QIcon::fromTheme(themeName);
    if (source.isNull()) return {};
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = source.pixmap(QSize(pixels, pixels), ratio);
        if (pixmap.isNull()) continue;
        QPainter painter(&pixmap);
        // SourceIn keeps the icon's alpha and replaces its colour, so the fill takes the icon's
        // shape; the rect is in logical pixels because the painter works in the pixmap's
        // device-independent coordinates.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(), QSizeF(pixmap.size()) / pixmap.devicePixelRatio()), colour);
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal);
        // Giving the disabled mode the same pixmap keeps the ink colour instead of a look
        // generated by Qt.
        icon.addPixmap(pixmap, QIcon::Disabled);
    }
    return icon;
}

}  // namespace ovrin::app
