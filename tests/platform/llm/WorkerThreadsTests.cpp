/*
 * Checks that a write made on a WorkerThreads thread to a pipe with no reader fails with EPIPE
 * instead of the default SIGPIPE ending the process.
 */
#include "platform/llm/WorkerThreads.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <future>

using ovrin::platform::WorkerThreads;

namespace {

TEST(WorkerThreads, AWriteToAConnectionClosedByThePeerFailsInsteadOfEndingTheProcess) {
    // The default disposition, whatever an HTTP server elsewhere in this process chose.
    const auto previous = ::signal(SIGPIPE, SIG_DFL);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ::close(pipe[0]);

    std::promise<int> error;
    {
        WorkerThreads workers;
        workers.start([&] {
            const auto written = ::write(pipe[1], "x", 1);
            error.set_value(written < 0 ? errno : 0);
        });
    }
    // Blocks until the worker's write has run and reported its errno.
    EXPECT_EQ(error.get_future().get(), EPIPE);
    ::close(pipe[1]);
    ::signal(SIGPIPE, previous);
}

}  // namespace
