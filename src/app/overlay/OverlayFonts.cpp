/*
 * Builds the overlay's fonts from the application font at a rounded pixel size and a weight. It
 * measures text with those same fonts for the layout code.
 */
#include "app/overlay/OverlayFonts.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace ovrin::app {

namespace {

QFont::Weight toQtWeight(overlay_layout::FontWeight weight) {
    switch (weight) {
    case overlay_layout::FontWeight::regular: return QFont::Normal;
    case overlay_layout::FontWeight::medium: return QFont::Medium;
    case overlay_layout::FontWeight::semibold: return QFont::DemiBold;
    }
    // Reached only for a value outside the three named weights.
    return QFont::Normal;
}

}  // namespace

QFont overlayFont(double pixelSize, overlay_layout::FontWeight weight) {
    QFont font = QGuiApplication::font();
    // Rounds to whole pixels and never goes below 1: 0.4 rounds to 0 and is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(toQtWeight(weight));
    return font;
}

double FontMetricsMeasure::width(std::string_view text, double pixelSize, overlay_layout::FontWeight weight) const {
    const QFontMetricsF metrics(overlayFont(pixelSize, weight));
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace ovrin::app
