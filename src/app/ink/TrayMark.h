#pragma once

#include <QColor>
#include <QIcon>

namespace ovrin::app {

// The tray icon: the swell mark in `foreground`, swollen while recording (`writing`), rendered
// at the sizes trays ask for.
QIcon trayMark(bool writing, const QColor& foreground);

}  // namespace ovrin::app
