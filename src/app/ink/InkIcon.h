#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace ovrin::app {

// A symbolic icon of the desktop's theme in one ink colour, at `pixels` square (and twice that
// for high-density screens). Empty when the theme has no such icon: the label beside it says
// the same.
QIcon inkIcon(const QString& themeName, const QColor& colour, int pixels = 16);

}  // namespace ovrin::app
