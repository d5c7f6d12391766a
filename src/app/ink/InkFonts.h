#pragma once

#include <QFont>

namespace ovrin::app {

// The text styles of the windows, in pixels of the desktop's own UI font family, grown with the
// desktop's text when the user has made it larger.
namespace ink_fonts {

inline constexpr double largeTitle = 26;
inline constexpr double title3 = 15;
inline constexpr double headline = 13;
inline constexpr double body = 13;
inline constexpr double callout = 12;
inline constexpr double caption = 10;

}  // namespace ink_fonts

QFont inkFont(double pixelSize, QFont::Weight weight = QFont::Normal);
// The serif design: Noto Serif, or DejaVu Serif where Noto is not installed.
QFont serifFont(double pixelSize, QFont::Weight weight = QFont::Normal, bool italic = false);

}  // namespace ovrin::app
