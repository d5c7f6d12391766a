#include "platform/async/QtExecutor.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace ovrin::platform {

QtExecutor::QtExecutor() : receiver_(new QObject) {}

QtExecutor::~QtExecutor() { delete receiver_; }

void QtExecutor::post(async::Job job) {
    QMetaObject::invokeMethod(receiver_, std::move(job), Qt::QueuedConnection);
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
