#include "platform/llm/WorkerThreads.h"

#include <algorithm>

#include <pthread.h>
#include <signal.h>

namespace ovrin::platform {

WorkerThreads::~WorkerThreads() {
    std::lock_guard lock(mutex_);
    for (auto& worker : workers_) worker.thread.join();
}

void WorkerThreads::start(std::function<void()> work) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.finished->load()) return false;
        worker.thread.join();
        return true;
    });
    workers_.reserve(workers_.size() + 1);  // so that a started thread always finds its place
    std::thread thread([work = std::move(work), finished] {
        // httplib writes without MSG_NOSIGNAL: a server that hangs up while a request is being
        // written must make the write fail here, not raise SIGPIPE and end the application.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        try {
            work();
        } catch (...) {}
        finished->store(true);
    });
    workers_.push_back(Worker{std::move(thread), std::move(finished)});
}

}  // namespace ovrin::platform
