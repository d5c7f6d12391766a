#pragma once

#include "core/async/Executor.h"

#include <QObject>

#include <deque>
#include <mutex>

namespace ovrin::platform {

// Runs jobs on the Qt event loop of the thread that created it (the application's main
// thread in the app). Posting is thread-safe; jobs still pending when the executor is
// destroyed are dropped.
class QtExecutor final : public async::Executor {
public:
    QtExecutor();
    ~QtExecutor() override;

    void post(async::Job job) override;
    void postAfter(async::Duration delay, async::Job job) override;
    async::MonotonicTime now() const override;
    async::WallTime wallNow() const override;

private:
    void runBatch();

    QObject* receiver_;
    // Posted jobs wait here and one queued Qt event runs them all: a Qt event per job costs an
    // allocation and a trip through the event dispatcher each.
    std::mutex mutex_;
    std::deque<async::Job> pending_;
    bool wakeScheduled_ = false;
};

}  // namespace ovrin::platform
