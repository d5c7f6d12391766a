#pragma once

#include <QPushButton>

namespace ovrin::app {

// A push button at its own size that Return in a field of the page does not press.
inline QPushButton* plainButton(const QString& title, QWidget* parent) {
    auto* made = new QPushButton(title, parent);
    made->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    made->setAutoDefault(false);
    return made;
}

}  // namespace ovrin::app
