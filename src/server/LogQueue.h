#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ovrin::server {

// Log lines handed to a sink by one thread of their own, so that a slow sink (a full pipe, a
// busy journal, a slow disk) delays the log and never a request. When more than `capacity` lines
// wait, new ones are dropped and counted, and the count is logged once the sink catches up.
class LogQueue {
public:
    using Sink = std::function<void(std::string_view line)>;

    explicit LogQueue(Sink sink, std::size_t capacity = 10000);
    // Hands every line still waiting to the sink before returning.
    ~LogQueue();

    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;

    // From any thread; never waits for the sink.
    void push(std::string_view line);
    // Waits, at most `limit`, until the lines pushed so far have reached the sink: for a process
    // that is about to end without unwinding.
    void flush(std::chrono::milliseconds limit);

private:
    void writeUntilStopped();

    Sink sink_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable waiting_;
    std::vector<std::string> pending_;
    std::size_t dropped_ = 0;
    bool stopping_ = false;
    // Counted so that flush() knows when the writer has caught up with what came before it.
    std::uint64_t pushed_ = 0;
    std::uint64_t written_ = 0;
    bool flushing_ = false;
    std::condition_variable caughtUp_;
    std::thread writer_;
};

}  // namespace ovrin::server
