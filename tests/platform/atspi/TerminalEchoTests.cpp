// Whether a terminal emulator's terminal is reading a password: the terminals its children run
// on, and the modes of those terminals.
#include "platform/atspi/TerminalEcho.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovrin::platform {
namespace {

// localModes holds the c_lflag bits of a terminal, and password is the answer expected from
// readsPassword for them.
struct ModeCase {
    const char* name;
    tcflag_t localModes;
    bool password;
};

// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class ReadsPassword : public ::testing::TestWithParam<ModeCase> {};

// The table gives true only for ICANON set with ECHO clear; ISIG makes no difference. For example,
// ICANON|ISIG gives true, ISIG alone gives false, and ECHO alone gives false.
TEST_P(ReadsPassword, OnlyEchoOffWithTheLineStillGathered) {
    EXPECT_EQ(readsPassword(GetParam().localModes), GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadsPassword,
                         ::testing::Values(
                             // A shell without a line editor (sh), or cat: the terminal echoes.
                             ModeCase{"CookedWithEcho", ICANON | ECHO | ISIG, false},
                             // getpass, sudo, ssh, `read -s`, `stty -echo`.
                             ModeCase{"PasswordPrompt", ICANON | ISIG, true},
                             // readline, zle, editors and pagers echo by themselves.
                             ModeCase{"LineEditor", ISIG, false}, ModeCase{"RawWithEcho", ECHO, false}),
                         [](const auto& info) { return info.param.name; });

// line is a /proc/<pid>/stat text. expected is nullopt when it cannot be parsed.
struct StatCase {
    const char* name;
    std::string line;
    std::optional<ProcessTerminal> expected;
};

void PrintTo(const StatCase& c, std::ostream* out) { *out << c.name; }

class ProcessStat : public ::testing::TestWithParam<StatCase> {};

// The presence check comes first under ASSERT, so the fields of an absent result are never
// dereferenced.
TEST_P(ProcessStat, ParentAndTerminal) {
    const auto parsed = parseProcessStat(GetParam().line);
    ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
    if (!parsed) return;
    EXPECT_EQ(parsed->parent, GetParam().expected->parent);
    EXPECT_EQ(parsed->terminal, GetParam().expected->terminal);
}

// In "Shell", the parent is the field right after the state letter, and the terminal is the fourth
// field after it. "OddCommand" expects 98, which works only if the command is taken to end at the
// last ')'. "Truncated" stops before the terminal field, so it gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Table, ProcessStat,
    ::testing::Values(StatCase{"Shell", "4242 (bash) S 4200 4242 4242 34817 4300 4194304 900 0",
                               ProcessTerminal{4200, 34817}},
                      StatCase{"NoTerminal", "17 (xterm) S 1 17 17 0 -1 4194560", ProcessTerminal{1, 0}},
                      // A command may hold spaces and parentheses of its own.
                      StatCase{"OddCommand", "99 (a) (b c) R 98 99 99 34818 99 0", ProcessTerminal{98, 34818}},
                      StatCase{"Truncated", "99 (sh) S 98", std::nullopt},
                      StatCase{"NotAStatLine", "hello", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A child of this process on a pseudo-terminal of its own, as a terminal emulator's shell is.
class ChildOnTerminal : public ::testing::Test {
protected:
    // The master is opened with O_NOCTTY so this process does not take the pseudo-terminal as its
    // own. grantpt and unlockpt must succeed before the slave at ptsname can be opened. The
    // started pipe tells the parent the child holds its terminal. The release pipe keeps the child
    // alive until the parent closes its write end.
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        path_ = ::ptsname(master_);
        int release[2];
        ASSERT_EQ(::pipe(release), 0);
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        child_ = ::fork();
        ASSERT_GE(child_, 0);
        // setsid gives the child a new session with no controlling terminal, which TIOCSCTTY needs
        // before it can make the pseudo-terminal that terminal. _exit keeps the child from running
        // the test program's exit handlers. Any failure exits before writing, so the parent reads
        // EOF and its assertion fails.
        if (child_ == 0) {
            ::close(release[1]);
            ::setsid();
            const int terminal = ::open(path_.c_str(), O_RDWR);
            if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) ::_exit(1);
            char byte = 1;
            if (::write(started[1], &byte, 1) != 1) ::_exit(1);
            // The read blocks until every write end of release is closed, which happens in
            // TearDown.
            while (::read(release[0], &byte, 1) > 0) {}
            ::_exit(0);
        }
        ::close(release[0]);
        ::close(started[1]);
        release_ = release[1];
        char byte = 0;
        // The parent has already closed its own write end of started, so a child that dies early
        // gives EOF here instead of a hang. Waiting for the byte ensures the child has its
        // terminal before any test looks.
        ASSERT_EQ(::read(started[0], &byte, 1), 1);
        ::close(started[0]);
        // This second handle on the slave, again without becoming its controlling terminal, is
        // what setModes changes the modes through.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
    }

    // release_ must be closed before waitpid, because the child only exits once its read sees EOF;
    // the other order would wait forever.
    void TearDown() override {
        if (release_ >= 0) ::close(release_);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }

    // The on bits are set first and the off bits cleared after, so a bit named in both ends up
    // cleared. TCSANOW applies the change at once.
    void setModes(tcflag_t on, tcflag_t off) {
        termios modes{};
        ASSERT_EQ(::tcgetattr(slave_, &modes), 0);
        modes.c_lflag = (modes.c_lflag | on) & ~off;
        ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &modes), 0);
    }

    // -1 and 0 mark what SetUp never got to create, so TearDown skips them after an early
    // assertion failure.
    int master_ = -1;
    int slave_ = -1;
    int release_ = -1;
    pid_t child_ = 0;
    std::string path_;
};

// The one forked child is the only process found running under this process with a terminal, and
// the path must be the slave's.
TEST_F(ChildOnTerminal, IsFoundAsTheTerminalThisProcessShows) {
    const auto terminals = childTerminals(::getpid());
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals.front(), path_);
    // The child runs on no terminal of its own making.
    EXPECT_TRUE(childTerminals(child_).empty());
}

// Only the middle setting, canonical with echo off, counts as a password prompt, which matches the
// readsPassword table.
TEST_F(ChildOnTerminal, EchoOffInCanonicalModeIsAPasswordPrompt) {
    setModes(ICANON | ECHO, 0);
    EXPECT_FALSE(terminalReadsPassword(path_));
    setModes(ICANON, ECHO);
    EXPECT_TRUE(terminalReadsPassword(path_));
    setModes(0, ICANON | ECHO);
    EXPECT_FALSE(terminalReadsPassword(path_));
}

// A pseudo-terminal number that does not exist and a missing path both give false rather than an
// error.
TEST(TerminalReadsPassword, ATerminalThatCannotBeOpenedIsNotReadingOne) {
    EXPECT_FALSE(terminalReadsPassword("/dev/pts/999999"));
    EXPECT_FALSE(terminalReadsPassword("/nonexistent"));
}

}  // namespace
}  // namespace ovrin::platform
