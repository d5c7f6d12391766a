// Starting the application where it cannot show itself, as `make run` over ssh does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(ApplicationStart, WithoutADisplaySaysWhatIsMissingAndExitsOne) {
    // The process id in the file name keeps concurrent runs from sharing one file.
    const auto err = std::filesystem::temp_directory_path() / ("ovrin-start-" + std::to_string(::getpid()));
    const pid_t pid = ::fork();
    // The child clears every display variable, sends its standard error to the file, and execs the
    // program.
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        ::execl(OVRIN_BINARY, "ovrin", static_cast<char*>(nullptr));
        // Reached only when execl fails. _Exit keeps the forked child from running the test
        // framework's exit handlers.
        std::_Exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal fails here, before its exit status is read.
    ASSERT_TRUE(WIFEXITED(status)) << "the program died instead of explaining";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    const std::string message((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(message.find("no desktop session"), std::string::npos) << message;
    std::filesystem::remove(err);
}

}  // namespace
