/*
 * Runs posted jobs in order on one thread: post, run and the destructor share a mutex-guarded
 * queue and stopping_ flag, with wake_ rousing the loop.
 */
#include "platform/atspi/SerialThread.h"

namespace ovrin::platform {

SerialThread::SerialThread() : thread_([this] { run(); }) {}

SerialThread::~SerialThread() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Waiting jobs are moved out under the lock and destroyed after the join, on this thread.
        dropped.swap(jobs_);
    }
    wake_.notify_one();
    thread_.join();
}

bool SerialThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void SerialThread::run() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Catching everything keeps one failing job from ending the thread.
        try {
            job();
        } catch (...) {}
    }
}

}  // namespace ovrin::platform
