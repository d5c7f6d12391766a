/*
 * Shows a permission state as a painted dot with fixed wording, using the shared palette and
 * repainting on appearance changes. setState stores the flag and the accessible name. It asks the
 * layout for a new size only when the flag flips, because only the wording's width depends on the
 * flag.
 */
#include "app/ink/PermissionState.h"

#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkAccessibility.h"
#include "app/ink/InkLabel.h"
#include "app/ink/InkPainting.h"

#include <QFontMetrics>
#include <QPainter>

namespace ovrin::app {

namespace {

constexpr double dotSize = 8;
constexpr double dotBorder = 1.25;
constexpr int spacing = 6;
}  // namespace

PermissionState::PermissionState(QWidget* parent) : QWidget(parent) {
    installInkAccessibility();
    setFont(inkStyleFont(InkTextStyle::callout));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
    // Starts the widget as not allowed with an empty accessible name; allowed_ is already false,
    // so no geometry update is requested here.
    setState(false, QString());
}

void PermissionState::setState(bool allowed, const QString& label) {
    // Only the flag affects the size hint, because the label is never drawn.
    const bool resized = allowed != allowed_;
    allowed_ = allowed;
    setAccessibleName(label);
    if (resized) updateGeometry();
    update();
}

QString PermissionState::text() const { return allowed_ ? QStringLiteral("Allowed") : QStringLiteral("Not allowed"); }

// The width is the 8-pixel dot, a 6-pixel gap and the wording; the height is the taller of the dot
// and a text line.
QSize PermissionState::sizeHint() const {
    const QFontMetrics metrics(font());
    return {static_cast<int>(dotSize) + spacing + metrics.horizontalAdvance(text()),
            std::max(static_cast<int>(dotSize), metrics.height())};
}

void PermissionState::paintEvent(QPaintEvent*) {
    const InkPalette ink = DesktopAppearance::shared().palette();
    const QColor colour = toQColor(allowed_ ? ink.text : ink.red);
    // When allowed, the dot uses the text ink and the wording the secondary ink; when not allowed,
    // both are red.
    const QColor label = toQColor(allowed_ ? ink.secondary : ink.red);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(disabledInkOpacity);

    // The border lies inside the dot's square, so both states have the same outer size.
    const QRectF dot(0, (height() - dotSize) / 2, dotSize, dotSize);
    painter.setPen(QPen(colour, dotBorder));
    painter.setBrush(allowed_ ? QBrush(colour) : QBrush(Qt::NoBrush));
    painter.drawEllipse(dot.adjusted(dotBorder / 2, dotBorder / 2, -dotBorder / 2, -dotBorder / 2));

    painter.setPen(label);
    // The text area begins after the dot and gap, takes the remaining width and is centred
    // vertically.
    painter.drawText(QRectF(dotSize + spacing, 0, width() - dotSize - spacing, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace ovrin::app
