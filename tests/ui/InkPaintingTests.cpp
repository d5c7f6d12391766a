#include "UiApplication.h"

#include "app/ink/InkPainting.h"
#include "app/ink/TrayMark.h"

#include <gtest/gtest.h>

#include <QImage>

namespace ovrin::app {
namespace {

// A right-hand half circle closes the top and bottom lines of a capsule end: it must bulge to
// the right (clockwise from the top on screen), not back over the line.
TEST(InkPainting, ArcTurnsClockwiseOnScreenFromTheTop) {
    const Path path{MoveTo{{0, 0}}, LineTo{{10, 0}}, ArcTo{{10, 5}, 5, -90, 90}, LineTo{{0, 10}}, ClosePath{}};
    const QPainterPath converted = toPainterPath(path);

    ASSERT_GE(converted.elementCount(), 4);
    EXPECT_TRUE(converted.elementAt(0).isMoveTo());
    EXPECT_EQ(QPointF(converted.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(QPointF(converted.elementAt(1)), QPointF(10, 0));
    const QRectF bounds = converted.boundingRect();
    EXPECT_NEAR(bounds.left(), 0, 1e-6);
    EXPECT_NEAR(bounds.top(), 0, 1e-6);
    EXPECT_NEAR(bounds.right(), 15, 1e-6);
    EXPECT_NEAR(bounds.bottom(), 10, 1e-6);
    EXPECT_TRUE(converted.contains(QPointF(14, 5)));
    EXPECT_FALSE(converted.contains(QPointF(5, 12)));
    // The arc ends at the bottom of the circle, where the closing line starts back.
    const QPointF last = converted.currentPosition();
    EXPECT_NEAR(last.x(), 0, 1e-6);
    EXPECT_NEAR(last.y(), 0, 1e-6);
    EXPECT_TRUE(converted.contains(QPointF(5, 5)));
}

TEST(InkPainting, ArcOpeningAPathStartsAtTheArc) {
    const QPainterPath converted = toPainterPath({ArcTo{{5, 5}, 5, 90, 270}, ClosePath{}});
    ASSERT_GT(converted.elementCount(), 1);
    EXPECT_NEAR(converted.elementAt(0).x, 5, 1e-6);
    EXPECT_NEAR(converted.elementAt(0).y, 10, 1e-6);  // the bottom of the circle, y growing down
    EXPECT_NEAR(converted.boundingRect().left(), 0, 1e-6);
    EXPECT_NEAR(converted.boundingRect().right(), 5, 1e-6);
}

TEST(InkPainting, ColoursKeepTheirAlpha) {
    const QColor colour = toQColor(Rgba::fromHex(0x336699).withAlpha(0.5));
    EXPECT_EQ(colour.red(), 0x33);
    EXPECT_EQ(colour.green(), 0x66);
    EXPECT_EQ(colour.blue(), 0x99);
    EXPECT_NEAR(colour.alphaF(), 0.5, 0.01);
}

QImage trayImage(bool writing, int pixels) {
    return trayMark(writing, Qt::black).pixmap(QSize(pixels, pixels), 1.0).toImage();
}

int inkedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

TEST(TrayMark, IsDrawnAtTraySizesAndSwellsWhileWriting) {
    test::uiApplication();
    for (const int pixels : {16, 22, 48}) {
        const QImage idle = trayImage(false, pixels), writing = trayImage(true, pixels);
        ASSERT_EQ(idle.size(), QSize(pixels, pixels));
        EXPECT_GT(inkedPixels(idle), pixels) << pixels;
        EXPECT_GT(inkedPixels(writing), inkedPixels(idle)) << pixels;
        EXPECT_NE(idle, writing) << pixels;
    }
}

}  // namespace
}  // namespace ovrin::app
