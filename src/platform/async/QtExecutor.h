#pragma once

#include "core/async/Executor.h"

#include <QObject>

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
    QObject* receiver_;
};

}  // namespace ovrin::platform
