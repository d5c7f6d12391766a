#pragma once

#include <QBuffer>
#include <QImage>

#include <random>
#include <string>

namespace ovrin::test {

// A PNG of noise, `side` pixels square, which does not compress: about 3 bytes a pixel. Large
// clipboard contents are made with it.
inline std::string noisePng(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image.setPixel(x, y, static_cast<QRgb>(random() | 0xff000000u));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    return png.data().toStdString();
}

}  // namespace ovrin::test
