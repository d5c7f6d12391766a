#pragma once

#include "app/ink/InkFonts.h"

#include <QPushButton>

namespace ovrin::app {

// A push button at its own size that Return in a field of the page does not press.
inline QPushButton* plainButton(const QString& title, QWidget* parent) {
    auto* made = new QPushButton(title, parent);
    made->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    made->setAutoDefault(false);
    return made;
}

// A borderless button: its label in ink, nothing around it until it is hovered or focused.
inline QPushButton* borderlessButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setFont(inkFont(ink_fonts::body));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace ovrin::app
