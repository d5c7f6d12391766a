/*
 * Tests showing this program's executable in a file manager, and the fallback of opening its
 * folder with xdg-open. Each test registers fake desktop services on the private session bus and
 * passes a RecordingLauncher's callback, so programs are recorded rather than run. It then
 * triggers the reveal and spins the Qt event loop until the fake bus or the launcher has seen
 * something. A table fixes which D-Bus errors mean no file manager took the call. Without a
 * reachable bus, the fallback must happen before revealApplication returns.
 */
#include "platform/desktop/FileManagerReveal.h"

#include "FakeDesktopServices.h"
#include "PrivateSessionBus.h"
#include "RecordingLauncher.h"
#include "platform/desktop/LinuxDesktopPermissions.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace ovrin;
using namespace std::chrono_literals;
using ovrin::platform::LinuxDesktopPermissions;
using ovrin::platform::opensFolderInstead;
using ovrin::platform::ProgramCommand;
using Service = ovrin::test::FakeDesktopServices::Service;

namespace {

// Resolves the /proc/self/exe link to the running test binary's real path, the same value
// applicationPath is checked against in the permissions tests.
std::string executable() { return std::filesystem::canonical("/proc/self/exe").string(); }

// The expected fallback command for a file: xdg-open on its folder, so "/opt/a/ovrin" gives
// {"xdg-open", {"/opt/a"}}.
ProgramCommand openingTheFolderOf(const std::filesystem::path& file) { return {"xdg-open", {file.parent_path()}}; }

TEST(FileManagerRevealTest, OpensTheFolderOnlyWhenNoFileManagerTookTheCall) {
    // Errors that may mean a file manager got the call (NoReply, Timeout) or that it succeeded
    // (NoError) must not open the folder as well; every other listed error means nobody answered
    // it.
    const std::pair<QDBusError::ErrorType, bool> cases[] = {
        {QDBusError::ServiceUnknown, true}, {QDBusError::UnknownObject, true}, {QDBusError::UnknownInterface, true},
        {QDBusError::UnknownMethod, true},  {QDBusError::InvalidArgs, true},   {QDBusError::Disconnected, true},
        {QDBusError::Other, true},          {QDBusError::NoReply, false},      {QDBusError::Timeout, false},
        {QDBusError::NoError, false},
    };
    // The error's text is streamed so a failure names its row.
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(opensFolderInstead(error), expected) << QDBusError::errorString(error).toStdString();
}

TEST(FileManagerRevealTest, TheFileManagerIsAskedToShowThisProgram) {
    test::ensureCoreApplication();
    test::FakeDesktopServices services({Service::fileManager});
    const test::RecordingLauncher launcher;
    LinuxDesktopPermissions permissions(QDBusConnection::sessionBus(), launcher.launcher());

    permissions.revealApplication();

    // The call is asynchronous, so the test waits up to ten seconds for the fake file manager to
    // record it.
    ASSERT_TRUE(test::spinEventLoopUntil([&] { return !services.received().empty(); }, 10s));
    EXPECT_EQ(services.received(), std::vector<std::string>{"ShowItems file://" + executable()});
    // The file manager's answer has arrived too by now, or soon: it must not open the folder.
    EXPECT_FALSE(test::spinEventLoopUntil([&] { return !launcher.started().empty(); }, 300ms));
}

TEST(FileManagerRevealTest, AFileIsNamedByAnEncodedUri) {
    test::ensureCoreApplication();
    test::FakeDesktopServices services({Service::fileManager});
    // The space and '#' must be percent-encoded in the URI, as %20 and %23. The temporary
    // RecordingLauncher may end here because the callback shares ownership of its list.
    platform::revealInFileManager(QDBusConnection::sessionBus(), "/opt/My Programs/ovrin#2/ovrin",
                                  test::RecordingLauncher().launcher());
    ASSERT_TRUE(test::spinEventLoopUntil([&] { return !services.received().empty(); }, 10s));
    EXPECT_EQ(services.received(), std::vector<std::string>{"ShowItems file:///opt/My%20Programs/ovrin%232/ovrin"});
}

TEST(FileManagerRevealTest, WithoutAFileManagerTheProgramsFolderIsOpened) {
    test::ensureCoreApplication();
    // Only the accessibility service is registered, so the file manager's name stays unowned and
    // the call fails, which must lead to the folder.
    test::FakeDesktopServices noFileManager({Service::accessibilityOn});
    const test::RecordingLauncher launcher;
    LinuxDesktopPermissions permissions(QDBusConnection::sessionBus(), launcher.launcher());

    permissions.revealApplication();

    ASSERT_TRUE(test::spinEventLoopUntil([&] { return !launcher.started().empty(); }, 10s));
    EXPECT_EQ(launcher.started(), std::vector{openingTheFolderOf(executable())});
    EXPECT_TRUE(noFileManager.received().empty());
}

TEST(FileManagerRevealTest, WithoutASessionBusTheProgramsFolderIsOpenedAtOnce) {
    test::ensureCoreApplication();
    const test::RecordingLauncher launcher;
    // Nothing spins the event loop here, so the launcher must already have been called when
    // revealApplication returns.
    LinuxDesktopPermissions(test::unreachableBus(), launcher.launcher()).revealApplication();
    EXPECT_EQ(launcher.started(), std::vector{openingTheFolderOf(executable())});
}

}  // namespace
