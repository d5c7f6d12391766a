#include "app/ink/InkRow.h"

#include "app/ink/InkLabel.h"
#include "app/ink/InkRule.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ovrin::app {

namespace {

constexpr int verticalPadding = 11;
// The gap between the texts and the controls: the row's spacing and the least room kept free.
constexpr int leastGap = 16 + 12;

}  // namespace

InkRow::InkRow(const QString& title, const QString& detail, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    line->setSpacing(leastGap);
    text_ = new QVBoxLayout;
    text_->setSpacing(3);
    title_ = new InkLabel(title, InkTextStyle::body, InkColour::text, this);
    text_->addWidget(title_);
    if (!detail.isEmpty()) {
        detail_ = new InkLabel(detail, InkTextStyle::callout, InkColour::secondary, this);
        text_->addWidget(detail_);
    }
    text_->addStretch(1);
    line->addLayout(text_, 1);

    trailing_ = new QWidget(this);
    trailing_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    trailingLayout_ = new QHBoxLayout(trailing_);
    trailingLayout_->setContentsMargins(0, 0, 0, 0);
    trailingLayout_->setSpacing(12);
    line->addWidget(trailing_, 0, Qt::AlignTop);

    layout->addLayout(line);
    layout->addWidget(new InkRule(this));
}

void InkRow::addTrailing(QWidget* control) {
    // A text beside the title is read as itself.
    if (!qobject_cast<QLabel*>(control)) {
        if (control->accessibleName().isEmpty()) control->setAccessibleName(title_->text());
        if (detail_ && control->accessibleDescription().isEmpty()) control->setAccessibleDescription(detail_->text());
    }
    trailingLayout_->addWidget(control, 0, Qt::AlignVCenter);
    alignTitleWithTrailing();
}

bool InkRow::event(QEvent* event) {
    // A control shown, hidden or resized changes the trailing height the title is centred on.
    if (event->type() == QEvent::LayoutRequest) alignTitleWithTrailing();
    return QWidget::event(event);
}

void InkRow::alignTitleWithTrailing() {
    const int offset = std::max(0, (trailing_->sizeHint().height() - title_->sizeHint().height()) / 2);
    text_->setContentsMargins(0, offset, 0, 0);
}

}  // namespace ovrin::app
