#pragma once

#include "support/QtEventLoop.h"

#include <QApplication>

namespace ovrin::test {

// The one QApplication of the widget tests, made on first use (on the offscreen platform the
// suite runs with) and kept to the end of the program.
inline QApplication& uiApplication() {
    static int argc = 1;
    static char name[] = "ovrin-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Lets the event loop run for `duration`, so that timers due within it fire.
inline void turnEventLoopFor(std::chrono::milliseconds duration) {
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    end.start(duration);
    QCoreApplication::exec();
}

}  // namespace ovrin::test
