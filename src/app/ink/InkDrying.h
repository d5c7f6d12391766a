#pragma once

#include "core/ui/Ink.h"

#include <QColor>

namespace ovrin::app {

// The colour of freshly dictated text as it dries: the fresh grey at 0, full ink at 1, mixed
// perceptually so that the change looks even over its animation.
QColor dryingInk(const InkPalette& ink, double dryness);

}  // namespace ovrin::app
