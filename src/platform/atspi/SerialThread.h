#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ovrin::platform {

// One thread of its own that runs posted jobs one after another, in the order they came, for a
// library that must only ever be used from one thread. Destruction lets the job in hand finish,
// drops the jobs still waiting (destroying them on the destroying thread) and joins the thread.
class SerialThread {
public:
    SerialThread();
    ~SerialThread();
    SerialThread(const SerialThread&) = delete;
    SerialThread& operator=(const SerialThread&) = delete;

    // Thread-safe. Exceptions that escape `job` are dropped. False, and `job` destroyed at once,
    // when the thread is being destroyed.
    bool post(std::function<void()> job);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ovrin::platform
