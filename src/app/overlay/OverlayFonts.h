#pragma once

#include "core/ui/OverlayLayout.h"

#include <QFont>

namespace ovrin::app {

// The desktop's UI font family at a size in pixels, as the overlay's texts use it.
QFont overlayFont(double pixelSize, overlay_layout::FontWeight weight);

// Measures with the same fonts the panel draws with, so the recovery row fits its texts.
class FontMetricsMeasure : public overlay_layout::TextMeasure {
public:
    double width(std::string_view text, double pixelSize, overlay_layout::FontWeight weight) const override;
};

}  // namespace ovrin::app
