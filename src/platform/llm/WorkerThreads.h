#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ovrin::platform {

// Threads for blocking requests, one per piece of work, all joined on destruction so that none
// outlives what it reports to. Finished threads are joined as new ones start. The owner makes
// the work end first (by aborting its requests); destruction waits for it.
class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs `work` on a new thread. Exceptions that escape `work` are dropped. Throws
    // std::system_error when no thread can be created.
    void start(std::function<void()> work);

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    std::mutex mutex_;
    std::vector<Worker> workers_;
};

}  // namespace ovrin::platform
