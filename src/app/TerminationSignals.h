#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace ovrin::app {

// SIGTERM, SIGINT and SIGHUP end the program as "Quit Ovrin" does: the dictation in progress is
// cancelled, which also gives a lent clipboard back, before the event loop stops. The handler
// only writes to a pipe; the work happens on the main thread.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ovrin::app
