/*
 * Draws a shortcut key whose pressed look follows an animated depth between 0 and 1. setPressed
 * retargets the animation from whatever depth is current, and each animation step stores the new
 * depth and repaints. paintEvent derives the offset, shadow and colours from that depth and from
 * the palette given by setInk.
 */
#include "app/ink/Keycap.h"

#include "app/ink/InkFonts.h"
#include "app/ink/InkPainting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ovrin::app {

namespace {

constexpr double cornerRadius = 5;
constexpr int horizontalPadding = 6;
constexpr int keyMinimumWidth = 22;
constexpr int keyMinimumHeight = 20;
constexpr double shadowOpacity = 0.18;
// Room below the key for its shadow and for sinking when held.
constexpr int travel = 1;

// Blends each channel, alpha included, linearly: depth 0 gives up, 1 gives down and 0.5 the
// midpoint.
QColor between(const QColor& up, const QColor& down, double depth) {
    const auto mix = [depth](double a, double b) { return a + (b - a) * depth; };
    return QColor::fromRgbF(
        static_cast<float>(mix(up.redF(), down.redF())), static_cast<float>(mix(up.greenF(), down.greenF())),
        static_cast<float>(mix(up.blueF(), down.blueF())), static_cast<float>(mix(up.alphaF(), down.alphaF())));
}

}  // namespace

Keycap::Keycap(QString label, QWidget* parent) : QWidget(parent), label_(std::move(label)) {
    setFont(inkFont(11, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    press_.setDuration(pressMilliseconds);
    press_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&press_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        depth_ = value.toDouble();
        update();
    });
}

void Keycap::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    press_.stop();
    // Starting from the current depth instead of the far end means a key released midway through a
    // press turns back smoothly from where it is.
    press_.setStartValue(depth_);
    press_.setEndValue(pressed ? 1.0 : 0.0);
    press_.start();
}

void Keycap::setInk(const InkPalette& ink) {
    ink_ = ink;
    update();
}

// The width is the label plus 6 pixels each side, at least 22; the height is the text height plus
// 4, at least 20, plus one pixel of travel. A 10-pixel label gives 10 + 12 = 22 wide.
QSize Keycap::sizeHint() const {
    const QFontMetrics metrics(font());
    return {std::max(keyMinimumWidth, metrics.horizontalAdvance(label_) + 2 * horizontalPadding),
            std::max(keyMinimumHeight, metrics.height() + 4) + travel};
}

void Keycap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The key leaves travel pixels free at the bottom and moves down by depth × travel, so a fully
    // held key fills that gap.
    const QRectF key = QRectF(0, 0, width(), height() - travel).translated(0, depth_ * travel);
    QPainterPath outline;
    outline.addRoundedRect(key, cornerRadius, cornerRadius);

    // The shadow is the outline one pixel lower, and it fades as the key sinks until none is left
    // when the key is fully held.
    painter.fillPath(outline.translated(0, 1),
                     QColor::fromRgbF(0, 0, 0, static_cast<float>(shadowOpacity * (1 - depth_))));
    const QColor paper = toQColor(ink_.paper);
    const QColor text = toQColor(ink_.text);
    painter.fillPath(outline, between(paper, text, depth_));
    // The border is drawn inside the key's outline.
    painter.setPen(QPen(between(toQColor(ink_.rule), text, depth_), 1));
    painter.drawRoundedRect(key.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);

    // The fill goes from paper to text and the label from text to paper, so the label inverts as
    // the key inks over.
    painter.setPen(between(text, paper, depth_));
    painter.setFont(font());
    painter.drawText(key, Qt::AlignCenter, label_);
}

}  // namespace ovrin::app
