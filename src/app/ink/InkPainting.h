#pragma once

#include "core/ui/Geometry.h"
#include "core/ui/Ink.h"
#include "core/ui/PressureLine.h"
#include "core/ui/SwellMeter.h"

#include <QColor>
#include <QPainterPath>

#include <span>

class QPainter;

namespace ovrin::app {

// How strongly a disabled control's ink shows.
inline constexpr double disabledInkOpacity = 0.45;

QColor toQColor(Rgba colour);

// Replays the drawing steps one for one. Arcs turn clockwise on screen for growing angles, as the
// core draws them; Qt counts its angles the other way.
QPainterPath toPainterPath(const Path& path);

// One pressure-line frame, back to front.
void paintMarks(QPainter& painter, std::span<const pressure_line::Mark> marks);

// One swell-meter frame: the outline filled in its colour.
void paintSwell(QPainter& painter, const swell_meter::Frame& frame);

}  // namespace ovrin::app
