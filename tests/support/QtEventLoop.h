#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <functional>

namespace ovrin::test {

// The one QCoreApplication of a test program, made on first use.
inline void ensureCoreApplication() {
    static int argc = 1;
    static char name[] = "ovrin-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Runs the Qt event loop until `condition` holds, checked every millisecond. Returns false when
// `guard` passes first, so a broken component fails its test instead of hanging the suite.
inline bool spinEventLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds guard) {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(guard);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (condition()) QCoreApplication::exit(0);
    });
    poll.start(std::chrono::milliseconds(1));
    return QCoreApplication::exec() == 0;
}

}  // namespace ovrin::test
