/*
 * Draws one row made of a small theme icon and a word-wrapped, selectable label, and names the
 * whole row for accessibility by its text. setColour renders the icon again in the new colour and
 * hides it when the theme has no such icon. setTextFont moves the icon down so that it sits level
 * with the first text line.
 */
#include "app/pages/IconLine.h"

#include "app/ink/InkIcon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ovrin::app {

namespace {

// Side of the square icon in logical pixels, used for the label size, the rendered pixmap and the
// centring margin.
constexpr int iconPixels = 14;

}  // namespace

// The icon name is kept so setColour can render the icon again; the icon label has no pixmap until
// setColour is first called.
IconLine::IconLine(QString iconName, const QString& text, QWidget* parent)
    : QWidget(parent), iconName_(std::move(iconName)), icon_(new QLabel(this)), text_(new QLabel(text, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    icon_->setFixedSize(iconPixels, iconPixels);
    // The icon gets no name of its own, because the row as a whole carries the text as its
    // accessible name.
    icon_->setAccessibleName(QString());
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    setAccessibleName(text);
}

void IconLine::setText(const QString& text) {
    text_->setText(text);
    // Keeps the row's accessible name in step with the visible text.
    setAccessibleName(text);
}

QString IconLine::text() const { return text_->text(); }

void IconLine::setColour(const QColor& colour) {
    QPalette colours = text_->palette();
    colours.setColor(QPalette::WindowText, colour);
    text_->setPalette(colours);
    const QIcon icon = inkIcon(iconName_, colour, iconPixels);
    // Rendering at the widget's device pixel ratio keeps the icon sharp on high-density screens.
    icon_->setPixmap(icon.pixmap(QSize(iconPixels, iconPixels), devicePixelRatioF()));
    icon_->setVisible(!icon.isNull());
}

void IconLine::setTextFont(const QFont& font) {
    text_->setFont(font);
    // The symbol sits on the first line's middle.
    icon_->setContentsMargins(0, std::max(0, (QFontMetrics(font).height() - iconPixels) / 2), 0, 0);
    // The label grows by its top margin so the icon is not clipped: with a 20 px font, the margin
    // is (20 − 14) / 2 = 3 and the height 17.
    icon_->setFixedHeight(iconPixels + icon_->contentsMargins().top());
}

}  // namespace ovrin::app
