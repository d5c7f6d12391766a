/*
 * Decouples callers from the sink: push() appends lines to a bounded vector under the mutex, and
 * one writer thread swaps that vector out and calls the sink with no lock held. The counters
 * pushed_ and written_ let flush() wait until the writer has passed a point. The destructor sets
 * stopping_ and joins only after the writer has emptied pending_.
 */
#include "server/LogQueue.h"

#include <utility>

namespace ovrin::server {

namespace {

// A burst wakes the writer only on the 256th waiting line, not on the 255th or the 257th; below
// that, the 100 ms look picks lines up.
constexpr std::size_t wakeAt = 256;
constexpr std::chrono::milliseconds lookEvery{100};

}  // namespace

// writer_ is the last field declared, so the thread starts only after every field it reads has
// been built.
LogQueue::LogQueue(Sink sink, std::size_t capacity)
    : sink_(std::move(sink)), capacity_(capacity), writer_([this] { writeUntilStopped(); }) {}

LogQueue::~LogQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    waiting_.notify_one();
    writer_.join();
}

void LogQueue::push(std::string_view line) {
    {
        std::lock_guard lock(mutex_);
        if (pending_.size() >= capacity_) {
            ++dropped_;
            return;
        }
        pending_.emplace_back(line);
        ++pushed_;
        // Waking the writer for every line would cost a thread switch per request; it looks
        // by itself a few times a second, and is woken early only when lines pile up.
        if (pending_.size() != wakeAt) {
            return;
        }
    }
    waiting_.notify_one();
}

void LogQueue::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Dropped lines never raise pushed_, so they cannot keep flush() waiting.
    const std::uint64_t target = pushed_;
    flushing_ = true;
    waiting_.notify_one();
    caughtUp_.wait_for(lock, limit, [&] { return written_ >= target; });
    flushing_ = false;
}

void LogQueue::writeUntilStopped() {
    std::vector<std::string> batch;
    while (true) {
        std::size_t dropped = 0;
        {
            std::unique_lock lock(mutex_);
            waiting_.wait_for(lock, lookEvery, [this] { return stopping_ || flushing_ || pending_.size() >= wakeAt; });
            if (pending_.empty()) {
                if (stopping_) {
                    return;
                }
                continue;
            }
            // batch is empty here, so the swap leaves pending_ empty while giving it batch's old
            // buffer to reuse.
            batch.swap(pending_);
            dropped = std::exchange(dropped_, 0);
        }
        for (const std::string& line : batch) {
            sink_(line);
        }
        if (dropped > 0) {
            sink_(std::to_string(dropped) + " log line(s) dropped: the log could not keep up");
        }
        {
            std::lock_guard lock(mutex_);
            written_ += batch.size();
        }
        caughtUp_.notify_all();
        batch.clear();
    }
}

}  // namespace ovrin::server
