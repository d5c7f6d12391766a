#include "app/ink/InkFonts.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace ovrin::app {

QFont inkFont(double pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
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
