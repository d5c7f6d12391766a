/*
 * Stacks a headline heading, a hairline and a zero-spacing content column. addWidget appends to
 * that column, so added widgets sit flush against each other.
 */
#include "app/ink/InkSection.h"

#include "app/ink/InkLabel.h"
#include "app/ink/InkRule.h"

#include <QVBoxLayout>

namespace ovrin::app {

InkSection::InkSection(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    title_ = new InkHeading(title, InkTextStyle::headline, this);
    // The bottom margin puts 8 pixels between the title text and the hairline.
    title_->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(title_);
    layout->addWidget(new InkRule(this));
    content_ = new QVBoxLayout;
    content_->setSpacing(0);
    layout->addLayout(content_);
}

void InkSection::addWidget(QWidget* widget) { content_->addWidget(widget); }

}  // namespace ovrin::app
