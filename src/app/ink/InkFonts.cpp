#include "app/ink/InkFonts.h"

#include <QApplication>
#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace ovrin::app {

namespace {

// The body size the styles are drawn for. A desktop set to larger text gives the application a
// larger font, and every style grows by the same factor; a smaller one leaves them as they are,
// so text never becomes harder to read than designed.
constexpr double designedBodyPixels = 13;

double desktopTextScale() { return std::max(1.0, QFontInfo(QApplication::font()).pixelSize() / designedBodyPixels); }

}  // namespace

QFont inkFont(double pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize * desktopTextScale()))));
    font.setWeight(weight);
    return font;
}

QFont serifFont(double pixelSize, QFont::Weight weight, bool italic) {
    QFont font = inkFont(pixelSize, weight);
    font.setFamilies({QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif")});
    font.setStyleHint(QFont::Serif);
    font.setItalic(italic);
    return font;
}

}  // namespace ovrin::app
