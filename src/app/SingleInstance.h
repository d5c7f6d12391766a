#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QLocalServer;

namespace ovrin::app {

// One running program per user session. The first to start listens on a socket in the user's
// runtime folder; a later start finds it there, asks it to bring its window forward, and ends.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The socket's name: per user, since the runtime folder is the user's own.
    static QString socketName();

    // True when another copy answered and was asked to come forward: this one should end.
    static bool forwardToRunningInstance();

    // Starts listening; `activate` runs on the main thread for every later start. False when the
    // socket could not be made, in which case the program still runs, only without the check.
    bool listen(std::function<void()> activate);

private:
    QLocalServer* server_ = nullptr;
    std::function<void()> activate_;
};

}  // namespace ovrin::app
