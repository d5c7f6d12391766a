/*
 * Draws the overlay panel for the variant chosen from its content. The panel paints the recovery,
 * copied and message variants itself, while the meter and spinner variants are child canvases it
 * shows. setContent picks the variant, shows the matching child and lays the children out. setInk
 * passes colours and the motion setting to the children. resizeEvent lays them out again, renews
 * the input shape and masks the corners when no compositor runs.
 */
#include "app/overlay/OverlayPanel.h"

#include "app/QtText.h"
#include "app/ink/InkPainting.h"
#include "app/ink/SpinnerWidget.h"
#include "app/ink/SwellMeterWidget.h"
#include "app/overlay/DesktopCompositing.h"
#include "app/overlay/OverlayFonts.h"
#include "app/overlay/RecoveryButton.h"

#include <QIcon>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ovrin::app {

namespace {

using overlay_layout::FontWeight;
using overlay_layout::Variant;

constexpr double recoveryPadding = 16;
constexpr double recoveryGap = 16;
constexpr double recoveryFontSize = 13;
constexpr double recoveryActionMinimumWidth = 36;
constexpr double recoveryMessageOpacity = 0.8;
constexpr double copiedFontSize = 12;
constexpr int copiedIconSize = 14;
constexpr double copiedIconGap = 4;
constexpr double messagePadding = 16;
constexpr double statusFontSize = 12;
constexpr double detailFontSize = 10;
constexpr double detailMinimumScale = 0.85;
constexpr int meterHeight = 20;
constexpr int meterPadding = 12;

// The theme's check mark in the ink colour; a drawn one where the theme has none.
QPixmap checkMark(const QColor& colour, qreal devicePixelRatio) {
    // Asks the theme at the device pixel ratio so the icon is sharp on scaled screens; a null
    // pixmap means the theme has none.
    QPixmap pixmap = QIcon::fromTheme(QStringLiteral("object-select-symbolic"))
                         .pixmap(QSize(copiedIconSize, copiedIconSize), devicePixelRatio);
    if (pixmap.isNull()) {
        // The fallback is drawn in black inside a 14-unit square: the three points make a tick
        // from the middle left, down to the lower centre and up to the upper right.
        pixmap = QPixmap(QSize(copiedIconSize, copiedIconSize) * devicePixelRatio);
        pixmap.setDevicePixelRatio(devicePixelRatio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::black, 1.75);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        const double s = copiedIconSize;
        painter.drawPolyline(QPolygonF({{0.18 * s, 0.52 * s}, {0.4 * s, 0.74 * s}, {0.82 * s, 0.28 * s}}));
    }
    QPainter painter(&pixmap);
    // SourceIn keeps each pixel's alpha and replaces its colour, so both the theme icon and the
    // drawn one come out in `colour` with their own shapes.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(), QSizeF(pixmap.size()) / pixmap.devicePixelRatio()), colour);
    return pixmap;
}

}  // namespace

OverlayPanel::OverlayPanel(const LevelHistory& levels)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                  Qt::X11BypassWindowManagerHint),
      meter_(new SwellMeterWidget(levels, this)), spinner_(new SpinnerWidget(this)),
      recoveryButton_(new RecoveryButton(this)) {
    // The children stay hidden until setContent picks a variant.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setTransparentForInput(true);
    connect(recoveryButton_, &QAbstractButton::clicked, this, [this] {
        if (content_.recover) content_.recover();
    });
    meter_->hide();
    spinner_->hide();
    recoveryButton_->hide();
}

void OverlayPanel::setContent(const RecordingOverlay::Content& content) {
    content_ = content;
    variant_ = overlay_layout::variant(content_);
    // Clicks are taken only while the content has a recover action; any other content lets them
    // through to the window below.
    setTransparentForInput(!content_.recover);
    setAccessibleName(qt(overlay_layout::accessibleName(content_)));
    // Window lists and tests find the panel by what it says.
    setWindowTitle(accessibleName());

    recoveryButton_->setText(qt(content_.recoveryTitle));
    recoveryButton_->setToolTip(qt(content_.detail));
    recoveryButton_->setAccessibleName(qt(content_.detail));
    recoveryButton_->setVisible(variant_ == Variant::recovery);
    spinner_->setVisible(variant_ == Variant::spinner);
    // The meter uses the mode lineMode gives for the status only in the meter variant; otherwise,
    // or when lineMode gives none, it rests.
    const auto mode = overlay_layout::lineMode(content_.status);
    meter_->setMode(variant_ == Variant::meter && mode ? *mode : MeterMode::resting);
    meter_->setVisible(variant_ == Variant::meter);
    placeChildren();
    update();
}

void OverlayPanel::setInk(const InkPalette& ink, bool reduceMotion) {
    ink_ = ink;
    meter_->setInk(ink);
    meter_->setReduceMotion(reduceMotion);
    spinner_->setInk(ink);
    spinner_->setReduceMotion(reduceMotion);
    recoveryButton_->setInk(ink);
    update();
}

// Qt keeps the widget's and the native window's flags apart: the widget's are set without
// re-creating a visible window, the native window's take effect at once (on X11 an empty input
// shape, so clicks land in the window below). Giving input back, X11 gets an input shape of the
// window's size at that moment, which a later resize does not grow: the panel redoes it after
// every resize, passing through the transparent state so that Qt does not skip it.
void OverlayPanel::setTransparentForInput(bool transparent) {
    transparentForInput_ = transparent;
    setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowTransparentForInput, transparent);
    overrideWindowFlags(flags);
    // Before the first show there is no native window, so only the widget's stored flags change.
    if (QWindow* window = windowHandle()) {
        if (!transparent) window->setFlags(flags | Qt::WindowTransparentForInput);
        window->setFlags(flags);
    }
}

void OverlayPanel::placeChildren() {
    const QRect area = rect();
    // The meter spans the width less 12 pixels on each side and is centred vertically: a 200 by 36
    // panel gives it 12, 8, 176, 20.
    meter_->setGeometry(meterPadding, (area.height() - meterHeight) / 2, area.width() - 2 * meterPadding, meterHeight);
    // QRect::center rounds towards the top left, so the +1 evens the gaps. A 36-wide panel has
    // centre 17; the spinner runs from 11 to 24, leaving 11 pixels on each side.
    spinner_->move(area.center().x() - SpinnerWidget::side / 2 + 1, area.center().y() - SpinnerWidget::side / 2 + 1);
    const FontMetricsMeasure measure;
    // The message is measured the way paintRecoveryMessage draws it, regular at 13 pixels, and the
    // button starts 16 pixels past its end. A 120-pixel message puts the button at x 152.
    const double message = std::ceil(measure.width(content_.status, recoveryFontSize, FontWeight::regular));
    const double action = std::ceil(measure.width(content_.recoveryTitle, recoveryFontSize, FontWeight::semibold));
    // The action is at least 36 pixels wide, however short its title.
    const int actionWidth = static_cast<int>(std::max(action, recoveryActionMinimumWidth));
    recoveryButton_->setGeometry(static_cast<int>(recoveryPadding + message + recoveryGap), 0, actionWidth,
                                 area.height());
}

void OverlayPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
    setTransparentForInput(transparentForInput_);
    // Without a compositor the transparent corners would show black: cut them off instead, and
    // paint the panel opaque up to that edge.
    opaque_ = !desktopComposites();
    if (opaque_) {
        QPainterPath outline;
        const double radius = overlay_layout::cornerRadius(variant_);
        outline.addRoundedRect(QRectF(rect()), radius, radius);
        // The mask is the rounded outline turned into an integer polygon, so pixels beyond the
        // corners are cut out of the window.
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

void OverlayPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces pixels instead of blending them, so the last frame is cleared to
    // transparent, or to paper when the corners are masked.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), opaque_ ? toQColor(ink_.paper) : QColor(Qt::transparent));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = overlay_layout::cornerRadius(variant_);
    // A hairline in the rule colour keeps the panel apart from a background of its own colour.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(toQColor(ink_.rule), 1));
    painter.setBrush(toQColor(ink_.paper));
    painter.drawRoundedRect(outline, radius - 0.5, radius - 0.5);

    switch (variant_) {
    case Variant::recovery: paintRecoveryMessage(painter); break;
    case Variant::copied: paintCopied(painter); break;
    case Variant::message: paintMessage(painter); break;
    case Variant::spinner:
    case Variant::meter: break;  // drawn by the child canvases
    }
}

void OverlayPanel::paintRecoveryMessage(QPainter& painter) {
    painter.setFont(overlayFont(recoveryFontSize, FontWeight::regular));
    painter.setPen(toQColor(ink_.text.withAlpha(recoveryMessageOpacity)));
    // The text box ends 16 pixels before the button, the gap placeChildren left.
    const QRectF line(recoveryPadding, 0, recoveryButton_->x() - recoveryGap - recoveryPadding, height());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qt(content_.status));
}

void OverlayPanel::paintCopied(QPainter& painter) {
    const QFont font = overlayFont(copiedFontSize, FontWeight::medium);
    const QString text = qt(content_.status);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    // Icon, gap and text are centred as one group: a 120-wide panel with 50 pixels of text has a
    // 68-pixel group that starts at 26.
    const double total = copiedIconSize + copiedIconGap + textWidth;
    const double left = (width() - total) / 2;
    const QPixmap icon = checkMark(toQColor(ink_.text), devicePixelRatioF());
    painter.drawPixmap(QPointF(left, (height() - copiedIconSize) / 2.0), icon);
    painter.setFont(font);
    painter.setPen(toQColor(ink_.text));
    // The box is a pixel wider than the measured text, so a fractional width does not clip the
    // last glyph.
    painter.drawText(QRectF(left + copiedIconSize + copiedIconGap, 0, textWidth + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void OverlayPanel::paintMessage(QPainter& painter) {
    const QFont statusFont = overlayFont(statusFontSize, FontWeight::semibold);
    const QFont detailFont = overlayFont(detailFontSize, FontWeight::regular);
    const QFontMetricsF statusMetrics(statusFont), detailMetrics(detailFont);
    const double available = width() - 2 * messagePadding;
    // Centres both lines together vertically; the detail line starts below the status line's full
    // height.
    const double top = (height() - statusMetrics.height() - detailMetrics.height()) / 2;

    painter.setFont(statusFont);
    painter.setPen(toQColor(ink_.text));
    const QString status = statusMetrics.elidedText(qt(content_.status), Qt::ElideRight, available);
    painter.drawText(QPointF(messagePadding, top + statusMetrics.ascent()), status);

    // A long detail first shrinks a little, then loses its end.
    const QString detail = qt(content_.detail);
    // The scale is the fraction of the detail that fits, kept between 0.85 and 1; the max with 1
    // keeps an empty detail from dividing by zero. With 200 pixels available, a 220-wide detail
    // draws at about 0.91 and fits whole. A 300-wide detail stops at 0.85 and is elided at about
    // 235 units, which is 200 pixels once scaled.
    const double scale =
        std::clamp(available / std::max(detailMetrics.horizontalAdvance(detail), 1.0), detailMinimumScale, 1.0);
    painter.save();
    painter.setFont(detailFont);
    painter.setPen(toQColor(ink_.secondary));
    painter.translate(messagePadding, top + statusMetrics.height() + detailMetrics.ascent());
    painter.scale(scale, scale);
    painter.drawText(QPointF(0, 0), detailMetrics.elidedText(detail, Qt::ElideRight, available / scale));
    painter.restore();
}

}  // namespace ovrin::app
