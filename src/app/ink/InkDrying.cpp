/*
 * Maps a dryness value, clamped to 0..1, onto a mix between the palette's fresh and text colours.
 */
#include "app/ink/InkDrying.h"

#include "app/ink/InkPainting.h"

#include <algorithm>

namespace ovrin::app {

QColor dryingInk(const InkPalette& ink, double dryness) {
    return toQColor(ink::mix(ink.fresh, ink.text, std::clamp(dryness, 0.0, 1.0)));
}

}  // namespace ovrin::app
