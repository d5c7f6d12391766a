#include "platform/async/QtExecutor.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace ovrin::platform {

QtExecutor::QtExecutor() : receiver_(new QObject) {}

QtExecutor::~QtExecutor() { delete receiver_; }

void QtExecutor::post(async::Job job) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(job));
        wake = !std::exchange(wakeScheduled_, true);
    }
    if (wake)
        QMetaObject::invokeMethod(
            receiver_, [this] { runBatch(); }, Qt::QueuedConnection);
}

void QtExecutor::runBatch() {
    // Only the jobs present now: jobs they post wait for the next event, so input and painting
    // are not starved by a job that keeps posting.
    std::deque<async::Job> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(pending_);
        wakeScheduled_ = false;
    }
    for (auto& job : batch) job();
}

void QtExecutor::postAfter(async::Duration delay, async::Job job) {
    // Round up: a timer must never fire before its delay has passed.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, async::Duration::zero()));
    auto start = [receiver = receiver_, milliseconds, job = std::move(job)]() mutable {
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, receiver, std::move(job));
    };
    // A timer belongs to the thread that starts it, so start it on the executor's thread.
    if (QThread::currentThread() == receiver_->thread()) start();
    else post(std::move(start));
}

async::MonotonicTime QtExecutor::now() const { return std::chrono::steady_clock::now(); }

async::WallTime QtExecutor::wallNow() const { return std::chrono::system_clock::now(); }

}  // namespace ovrin::platform
