/*
 * Translates the core's drawing descriptions into Qt: colours into QColor, path steps into a
 * QPainterPath, and pressure-line and swell-meter frames into painter calls. Each frame painter
 * saves and restores the painter around its antialiased drawing, so the caller's pen, brush and
 * hints are left as they were.
 */
#include "app/ink/InkPainting.h"

#include <QLinearGradient>
#include <QPainter>

#include <type_traits>

namespace ovrin::app {

namespace {

QPointF toQPoint(Point point) { return {point.x, point.y}; }

void appendArc(QPainterPath& path, const ArcTo& arc) {
    const QRectF circle(arc.centre.x - arc.radius, arc.centre.y - arc.radius, 2 * arc.radius, 2 * arc.radius);
    // An arc that begins a path has nothing to continue from: start it where it begins.
    if (path.isEmpty()) path.arcMoveTo(circle, -arc.startDegrees);
    // Qt's angles grow counterclockwise, so both the start and the sweep are negated: an arc from
    // 0 to 90 becomes start 0 with sweep -90, a clockwise quarter turn on screen.
    path.arcTo(circle, -arc.startDegrees, -(arc.endDegrees - arc.startDegrees));
}

void paintMark(QPainter& painter, const pressure_line::Stroke& stroke) {
    QPen pen(toQColor(stroke.colour), stroke.lineWidth);
    // Flat caps end the line exactly at its from and to points instead of extending past them.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(toQPoint(stroke.from), toQPoint(stroke.to));
}

void paintMark(QPainter& painter, const pressure_line::Dot& dot) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(dot.colour));
    painter.drawEllipse(toQPoint(dot.centre), dot.radius, dot.radius);
}

void paintMark(QPainter& painter, const pressure_line::GradientFill& fill) {
    // The gradient runs horizontally from fromX to toX, so colour varies only along x.
    QLinearGradient gradient(fill.fromX, 0, fill.toX, 0);
    gradient.setColorAt(0, toQColor(fill.from));
    gradient.setColorAt(1, toQColor(fill.to));
    QPainterPath path = toPainterPath(fill.path);
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, gradient);
}

}  // namespace

QColor toQColor(Rgba colour) { return QColor::fromRgbF(colour.red, colour.green, colour.blue, colour.alpha); }

QPainterPath toPainterPath(const Path& path) {
    QPainterPath result;
    // Winding fill covers every point the outline winds around, so overlapping subpaths drawn in
    // the same direction do not cancel into holes.
    result.setFillRule(Qt::WindingFill);
    for (const PathStep& step : path) {
        std::visit(
            [&](const auto& s) {
                using S = std::decay_t<decltype(s)>;
                // Each step type maps to its Qt call; any step not matched by the earlier branches
                // closes the current subpath.
                if constexpr (std::is_same_v<S, MoveTo>) result.moveTo(toQPoint(s.to));
                else if constexpr (std::is_same_v<S, LineTo>) result.lineTo(toQPoint(s.to));
                else if constexpr (std::is_same_v<S, QuadTo>) result.quadTo(toQPoint(s.control), toQPoint(s.to));
                else if constexpr (std::is_same_v<S, CubicTo>)
                    result.cubicTo(toQPoint(s.control1), toQPoint(s.control2), toQPoint(s.to));
                else if constexpr (std::is_same_v<S, ArcTo>) appendArc(result, s);
                else result.closeSubpath();
            },
            step);
    }
    return result;
}

void paintMarks(QPainter& painter, std::span<const pressure_line::Mark> marks) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Marks are painted in sequence order, so later marks cover earlier ones.
    for (const auto& mark : marks) std::visit([&](const auto& m) { paintMark(painter, m); }, mark);
    painter.restore();
}

void paintSwell(QPainter& painter, const swell_meter::Frame& frame) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(toPainterPath(frame.path), toQColor(frame.colour));
    painter.restore();
}

}  // namespace ovrin::app
