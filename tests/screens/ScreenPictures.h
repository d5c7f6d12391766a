#pragma once

// What the screens suite's tests share: where pictures go, how a window is photographed from the
// X server, and the palettes a desktop may have.
#include "support/QtEventLoop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

namespace ovrin::test {

// $OVRIN_SCREENSHOT_DIR when set, else a folder under the system's temporary folder.
inline std::filesystem::path pictureFolder() {
    if (const char* folder = std::getenv("OVRIN_SCREENSHOT_DIR"); folder && *folder) return folder;
    const auto folder = std::filesystem::temp_directory_path() / "ovrin-screens";
    std::filesystem::create_directories(folder);
    return folder;
}

// The pixels of `area` (the window's geometry when none) from the X server, once `window` is
// mapped and has had time to draw. A window shown while the window manager was still starting
// may never be mapped: it is shown again then, as a user would open it again.
inline QImage photograph(QWidget& window, std::optional<QRect> area = std::nullopt) {
    using namespace std::chrono_literals;
    const auto exposed = [&] { return window.windowHandle() && window.windowHandle()->isExposed(); };
    for (int attempt = 0; attempt < 3 && !spinEventLoopUntil(exposed, 4s); ++attempt) {
        window.hide();
        window.show();
    }
    spinEventLoopUntil([] { return false; }, 400ms);
    const QRect taken = area.value_or(window.geometry());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, taken.x(), taken.y(), taken.width(), taken.height())
        .toImage();
}

// How many colours every other pixel of `image` shows: 1 for a picture of nothing.
inline int distinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// A desktop theme's palette for the whole application: the style's own in light, a complete dark
// one otherwise, so that the controls beside the ink are drawn as a dark desktop draws them.
inline void usePalette(bool dark) {
    QPalette palette = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
    if (dark) {
        const QColor window(0x2B, 0x2B, 0x2E), text(0xEB, 0xEB, 0xEB), base(0x1E, 0x1E, 0x20),
            button(0x3A, 0x3A, 0x3D);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::AlternateBase, window);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::PlaceholderText, text.darker(160));
        palette.setColor(QPalette::Button, button);
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::Light, button.lighter(130));
        palette.setColor(QPalette::Midlight, button.lighter(115));
        palette.setColor(QPalette::Mid, button.darker(120));
        palette.setColor(QPalette::Dark, button.darker(150));
        palette.setColor(QPalette::Shadow, Qt::black);
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, text.darker(170));
        palette.setColor(QPalette::Disabled, QPalette::Button, window);
    }
    QApplication::setPalette(palette);
}

}  // namespace ovrin::test
