#pragma once

#include <QColor>
#include <QIcon>

namespace ovrin::app {

// The tray icon: the swell mark in `foreground`, swollen while recording (`writing`), rendered
// at the sizes trays ask for. A `halo` colour edges the mark with about a pixel of it.
QIcon trayMark(bool writing, const QColor& foreground, const QColor& halo = Qt::transparent);

}  // namespace ovrin::app
