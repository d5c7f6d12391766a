// The dictation key heard on a real X server: Xvfb with a window manager, keys and clicks sent
// by other processes through XTest (xdotool), a logind stand-in on a private bus.
#include "core/shortcut/KeyCodes.h"
#include "core/shortcut/ShortcutMonitor.h"
#include "platform/async/QtExecutor.h"
#include "platform/atspi/FixtureProcess.h"
#include "platform/session/DesktopSessionEvents.h"
#include "platform/x11/KeyboardLayoutWatcher.h"
#include "platform/x11/LinuxInputSource.h"
#include "platform/x11/ModifierTapMask.h"
#include "platform/x11/X11RawInputSource.h"
#include "support/DesktopProgram.h"
#include "support/DesktopSession.h"
#include "support/QtEventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ovrin::platform {
namespace {

using namespace std::chrono_literals;
using test::spinEventLoopUntil;

// logind as far as the key cares: it owns its well-known name, tells a process its session and
// whether it is locked (LockedHint), and sends PrepareForSleep, Lock, Unlock and the session's
// Active change when told to on its input.
constexpr const char* fakeLogind = R"PY(
import sys
from gi.repository import Gio, GLib
address = sys.argv[1]
session = '/org/freedesktop/login1/session/_1'
manager_xml = '''<node><interface name="org.freedesktop.login1.Manager">
  <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
  <signal name="PrepareForSleep"><arg type="b"/></signal></interface></node>'''
session_xml = '''<node><interface name="org.freedesktop.login1.Session"><signal name="Lock"/><signal name="Unlock"/>
  <property name="LockedHint" type="b" access="read"/></interface></node>'''
state = {'locked': False}
flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
def answer(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_value(GLib.Variant('(o)', (session,)))
bus.register_object('/org/freedesktop/login1', Gio.DBusNodeInfo.new_for_xml(manager_xml).interfaces[0], answer, None, None)
def get_property(connection, sender, path, interface, name):
    return GLib.Variant('b', state['locked'])
bus.register_object(session, Gio.DBusNodeInfo.new_for_xml(session_xml).interfaces[0], None, get_property, None)
def locked_hint(locked):
    state['locked'] = locked
    bus.emit_signal(None, session, 'org.freedesktop.DBus.Properties', 'PropertiesChanged',
                    GLib.Variant('(sa{sv}as)', ('org.freedesktop.login1.Session', {'LockedHint': GLib.Variant('b', locked)}, [])))
Gio.bus_own_name_on_connection(bus, 'org.freedesktop.login1', Gio.BusNameOwnerFlags.NONE, None, None)
loop = GLib.MainLoop()
def command(channel, condition):
    line = sys.stdin.readline().strip()
    if line == 'sleep':
        bus.emit_signal(None, '/org/freedesktop/login1', 'org.freedesktop.login1.Manager', 'PrepareForSleep', GLib.Variant('(b)', (True,)))
    elif line == 'wake':
        bus.emit_signal(None, '/org/freedesktop/login1', 'org.freedesktop.login1.Manager', 'PrepareForSleep', GLib.Variant('(b)', (False,)))
    elif line == 'lock':
        bus.emit_signal(None, session, 'org.freedesktop.login1.Session', 'Lock', None)
        locked_hint(True)
    elif line == 'unlock':
        bus.emit_signal(None, session, 'org.freedesktop.login1.Session', 'Unlock', None)
        locked_hint(False)
    elif line == 'inactive':
        bus.emit_signal(None, session, 'org.freedesktop.DBus.Properties', 'PropertiesChanged',
                        GLib.Variant('(sa{sv}as)', ('org.freedesktop.login1.Session', {'Active': GLib.Variant('b', False)}, [])))
    elif line == '':
        loop.quit()
        return False
    bus.flush_sync(None)
    return True
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
loop.run()
)PY";

// A screen saver as KDE's and Xfce's speak it on the session bus: GetActive and ActiveChanged,
// turned on and off on its input.
constexpr const char* fakeScreenSaver = R"PY(
import sys
from gi.repository import Gio, GLib
xml = '''<node><interface name="org.freedesktop.ScreenSaver">
  <method name="GetActive"><arg type="b" direction="out"/></method>
  <signal name="ActiveChanged"><arg type="b"/></signal></interface></node>'''
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
state = {'active': False}
def answer(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_value(GLib.Variant('(b)', (state['active'],)))
bus.register_object('/org/freedesktop/ScreenSaver', Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0], answer, None, None)
Gio.bus_own_name_on_connection(bus, 'org.freedesktop.ScreenSaver', Gio.BusNameOwnerFlags.NONE, None, None)
loop = GLib.MainLoop()
def command(channel, condition):
    line = sys.stdin.readline().strip()
    if line in ('on', 'off'):
        state['active'] = line == 'on'
        bus.emit_signal(None, '/org/freedesktop/ScreenSaver', 'org.freedesktop.ScreenSaver', 'ActiveChanged',
                        GLib.Variant('(b)', (state['active'],)))
        bus.flush_sync(None)
        return True
    loop.quit()
    return False
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
loop.run()
)PY";

// One desktop for the whole program: Qt connects to the session bus once per process.
class Desktop : public ::testing::Environment {
public:
    // Raw pointers created in SetUp and deleted in TearDown, so every test in the program shares
    // one desktop session and one system bus.
    static inline test::DesktopSession* session = nullptr;
    static inline test::BusDaemon* systemBus = nullptr;
    void SetUp() override {
        // The session is created first and deleted last; the system bus lives inside that span.
        session = new test::DesktopSession();
        systemBus = new test::BusDaemon();
        test::ensureCoreApplication();
    }
    void TearDown() override {
        delete systemBus;
        delete session;
    }
};
// Registration hands the Desktop to gtest. The constant exists only so the registration runs
// during static initialization.
const auto* const desktop = ::testing::AddGlobalTestEnvironment(new Desktop);

// A Python stand-in for a desktop service, told what to do on its input, one command a line.
class LogindStandIn {
public:
    // Writes the script into folder and runs it with python3, passing the address as a
    // single-quoted argument. popen in write mode makes the script's stdin the pipe that send()
    // writes to.
    explicit LogindStandIn(const std::string& address, const std::filesystem::path& folder,
                           const char* program = fakeLogind, const char* name = "fake_logind.py") {
        const auto script = folder / name;
        std::ofstream(script) << program;
        process_ = ::popen(("/usr/bin/python3 " + script.string() + " '" + address + "'").c_str(), "w");
    }
    ~LogindStandIn() {
        // Closing the pipe gives the script end of input. The logind script quits on an empty line
        // and the screen saver script on anything but on or off, and pclose waits for the process
        // to exit.
        if (process_) ::pclose(process_);
    }
    void send(const std::string& command) {
        std::fputs((command + "\n").c_str(), process_);
        // Flushed at once, so the script reacts now rather than when the stdio buffer fills.
        std::fflush(process_);
    }

private:
    FILE* process_ = nullptr;
};

// Every call below compares its result with 0 and treats that as success.
const auto runQuietly = test::runWhileLoopTurns;

class ShortcutOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // A private connection to the shared system bus, named so TearDown can disconnect it by
        // that name.
        bus_ = QDBusConnection::connectToBus(QString::fromStdString(Desktop::systemBus->address()), "logind-test");
        logind_ = std::make_unique<LogindStandIn>(Desktop::systemBus->address(), Desktop::session->folder());
        // Waits until the script owns org.freedesktop.login1, so the session events built below
        // talk to a running service.
        ASSERT_TRUE(
            spinEventLoopUntil([&] { return bus_.interface()->isServiceRegistered("org.freedesktop.login1"); }, 10s))
            << "the logind stand-in did not start (is python3-gi installed?)";

        // Only an X11 source is given, with nullptr and a callback returning false as the other
        // two arguments. A later test shows this setup refuses fn.
        auto input =
            std::make_shared<LinuxInputSource>(std::make_unique<X11RawInputSource>(), nullptr, [] { return false; });
        session_ = std::make_shared<DesktopSessionEvents>(bus_);
        // Keyboard access is always allowed here, so only keys, clicks and session events decide
        // what reaches the log.
        monitor_ = std::make_unique<ShortcutMonitor>(
            ShortcutMonitor::Parts{&executor_, input, session_, [] { return KeyboardAccess::allowed; }});
        monitor_->onAction = [this](DictationGesture::Action action) {
            // Indexed by the action's integer value, so this order must follow
            // DictationGesture::Action.
            static const char* names[] = {"start", "handsFree", "finish", "cancel"};
            log_.push_back(std::string("action:") + names[static_cast<int>(action)]);
        };
        monitor_->onKeyState = [this](bool pressed) { log_.push_back(pressed ? "key:down" : "key:up"); };
        monitor_->onOtherInput = [this] { log_.push_back("other"); };
        monitor_->onLostInput = [this] { log_.push_back("lost"); };
        monitor_->onContextChange = [this] { log_.push_back("context"); };
        // Right Alt is the key every test below presses as Alt_R.
        monitor_->setChoice(ShortcutChoice::rightOption);
        ASSERT_TRUE(monitor_->start());
        // Drops whatever starting up produced, so each test's log begins empty.
        settle();
    }

    void TearDown() override {
        // Users of the bus go first: monitor, then session events, then the script. The named
        // connection is closed last.
        monitor_.reset();
        session_.reset();
        logind_.reset();
        QDBusConnection::disconnectFromBus("logind-test");
    }

    // Lets events already on their way arrive, then forgets them.
    void settle() {
        // The condition never holds, so this always spins for the full 150 ms.
        spinEventLoopUntil([] { return false; }, 150ms);
        log_.clear();
    }

    // True once the log has at least that many entries; false after 5 s.
    bool waitFor(std::size_t entries) {
        return spinEventLoopUntil([&] { return log_.size() >= entries; }, 5s);
    }

    QtExecutor executor_;
    // Holds an empty connection until SetUp assigns the private one.
    QDBusConnection bus_{QString()};
    std::unique_ptr<LogindStandIn> logind_;
    std::shared_ptr<DesktopSessionEvents> session_;
    std::unique_ptr<ShortcutMonitor> monitor_;
    std::vector<std::string> log_;
};

using Log = std::vector<std::string>;

// A quick tap logs the same four entries as a held press; the release alone finishes the
// dictation.
TEST_F(ShortcutOnX11, RightAltTappedStartsAndTheTapWindowFinishes) {
    ASSERT_EQ(runQuietly("xdotool keydown Alt_R keyup Alt_R"), 0);
    ASSERT_TRUE(waitFor(4)) << ::testing::PrintToString(log_);
    EXPECT_EQ(log_, (Log{"key:down", "action:start", "key:up", "action:finish"}));
}

TEST_F(ShortcutOnX11, RightAltHeldAndReleasedIsPushToTalk) {
    ASSERT_EQ(runQuietly("xdotool keydown Alt_R sleep 0.3 keyup Alt_R"), 0);
    ASSERT_TRUE(waitFor(4)) << ::testing::PrintToString(log_);
    EXPECT_EQ(log_, (Log{"key:down", "action:start", "key:up", "action:finish"}));
}

TEST_F(ShortcutOnX11, ALetterTypedWhileTheKeyIsHeldCancels) {
    // The key is held and its two entries are awaited first, so the letter arrives while the key
    // is down.
    ASSERT_EQ(runQuietly("xdotool keydown Alt_R"), 0);
    ASSERT_TRUE(waitFor(2));
    ASSERT_EQ(runQuietly("xdotool key a keyup Alt_R"), 0);
    // Waits for at least five entries in all: the hold's two plus what the letter and the release
    // bring.
    ASSERT_TRUE(waitFor(5)) << ::testing::PrintToString(log_);
    settle();
    // The letter counts once; its release and the key's late release are nothing.
    EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
}

TEST_F(ShortcutOnX11, AClickAndALetterAreOtherInput) {
    ASSERT_EQ(runQuietly("xdotool click 1"), 0);
    // The click alone must produce one entry before the letter is typed.
    ASSERT_TRUE(waitFor(1));
    ASSERT_EQ(runQuietly("xdotool key b"), 0);
    ASSERT_TRUE(waitFor(2));
    // The wheel is not a click.
    ASSERT_EQ(runQuietly("xdotool click 4"), 0);
    settle();
    EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
}

TEST_F(ShortcutOnX11, KeysThisProgramPostsAreNotTheUsersInput) {
    // This test's own X connection, used to post keys through XTest the way the program posts its
    // own.
    auto connection = connectToX();
    ASSERT_TRUE(connection);
    // Codes are in the keys:: numbering; adding keys::x11Offset turns each into the X keycode
    // posted.
    const int control = keys::leftControl, v = 47;
    const std::pair<int, bool> paste[] = {{control, true}, {v, true}, {v, false}, {control, false}};
    for (const auto& [code, down] : paste) {
        // Each key is announced before it is posted, so the monitor learns of it before the X
        // event can arrive.
        monitor_->announceOwnInput({down ? RawInput::Kind::keyDown : RawInput::Kind::keyUp, code});
        xcb_test_fake_input(connection->get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                            static_cast<std::uint8_t>(code + keys::x11Offset), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0,
                            0);
    }
    xcb_flush(connection->get());
    // Spins a fixed 300 ms so all four posted events have arrived before checking that none were
    // logged.
    spinEventLoopUntil([] { return false; }, 300ms);
    EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);

    // The same keys from another program are the user's.
    ASSERT_EQ(runQuietly("xdotool key ctrl+v"), 0);
    ASSERT_TRUE(waitFor(1));
    // Ctrl+V from xdotool must show up first as other input.
    EXPECT_EQ(log_.front(), "other");
}

// Whether the Qt window's menu bar has the keyboard, after a Right Alt press and release that the
// monitor hears with or without its mask.
class MenuBarAfterRightAlt : public ShortcutOnX11 {
protected:
    // The hook is cleared, then set only when masked, so two calls in one test never share a hook.
    bool menuTookTheKeyboard(bool masked) {
        monitor_->maskLoneModifier = nullptr;
        if (masked) monitor_->maskLoneModifier = [this] { mask_.mask(); };
        // Returns the fixture to its first field, outside its menu, before each press, so an
        // earlier call leaves no menu state behind.
        EXPECT_TRUE(qt_->command(R"({"do": "leaveMenu", "field": "first"})"));
        EXPECT_EQ(runQuietly("xdotool keydown Alt_R sleep 0.3 keyup Alt_R"), 0);
        EXPECT_TRUE(waitFor(4)) << ::testing::PrintToString(log_);
        std::optional<std::vector<std::string>> answer;
        // Qt takes the release on its own turn: ask until it has answered after it.
        spinEventLoopUntil([] { return false; }, 300ms);
        // True when the answer's last line contains "true"; no answer or an empty one counts as
        // false.
        answer = qt_->ask(R"({"do": "menu"})");
        // Clears the four key entries, so the next call's waitFor(4) counts afresh.
        settle();
        return answer && !answer->empty() && answer->back().find("true") != std::string::npos;
    }

    void SetUp() override {
        ShortcutOnX11::SetUp();
        // Runs the Qt field fixture on the xcb platform, so it is an X client receiving the same
        // Right Alt. Its output goes to qt.log in the session folder.
        qt_ = std::make_unique<test::FixtureProcess>(std::vector<std::string>{OVRIN_QT_FIELDS_FIXTURE},
                                                     test::FixtureProcess::Environment{{"QT_QPA_PLATFORM", "xcb"}},
                                                     Desktop::session->folder() / "qt.log");
        ASSERT_TRUE(qt_->waitForLine("ready"));
        // Brings the fixture's window forward and waits until it is active, so the keys xdotool
        // sends reach it.
        ASSERT_EQ(runQuietly("xdotool search --sync --name 'Ovrin Qt fields' windowactivate --sync"), 0);
        ASSERT_TRUE(qt_->command(R"({"do": "focus", "field": "first"})"));
        settle();
    }

    void TearDown() override {
        qt_.reset();
        ShortcutOnX11::TearDown();
    }

    std::unique_ptr<test::FixtureProcess> qt_;
    // The mask reports every key it posts through announceOwnInput, so the monitor does not take
    // the mask for the user's typing. monitor_ is only reached when mask() runs, after SetUp has
    // created it.
    ModifierTapMask mask_{[this](const RawInput& key) { monitor_->announceOwnInput(key); }};
};

TEST_F(MenuBarAfterRightAlt, IsLeftAloneWhenTheTapIsMaskedAndTheDictationGoesOn) {
    // Without the mask, Qt takes the bare tap for its menu shortcut: the test can tell.
    EXPECT_TRUE(menuTookTheKeyboard(false));
    // The same press with the mask in place must leave the menu bar without the keyboard.
    EXPECT_FALSE(menuTookTheKeyboard(true));
}

TEST_F(MenuBarAfterRightAlt, TheMaskIsNotTheUsersTyping) {
    // The EXPECT inside the hook checks that mask() reports success each time the monitor calls
    // it.
    monitor_->maskLoneModifier = [this] { EXPECT_TRUE(mask_.mask()); };
    ASSERT_EQ(runQuietly("xdotool keydown Alt_R sleep 0.3 keyup Alt_R"), 0);
    ASSERT_TRUE(waitFor(4)) << ::testing::PrintToString(log_);
    spinEventLoopUntil([] { return false; }, 300ms);
    // Exactly four entries, so the keys the mask posts add nothing to the log.
    EXPECT_EQ(log_, (Log{"key:down", "action:start", "key:up", "action:finish"}));
}

TEST_F(ShortcutOnX11, AnotherApplicationComingForwardIsAContextChange) {
    // Two xmessage windows named first and second give two applications to switch between.
    test::ScopedProcess first(test::spawnProcess({"xmessage", "-name", "first", "first"}));
    test::ScopedProcess second(test::spawnProcess({"xmessage", "-name", "second", "second"}));
    std::string firstWindow, secondWindow;
    // Polls xdotool for up to 10 s until both windows have an id.
    ASSERT_TRUE(spinEventLoopUntil(
        [&] {
            firstWindow = test::commandOutput("xdotool search --limit 1 --classname '^first$' 2>/dev/null");
            secondWindow = test::commandOutput("xdotool search --limit 1 --classname '^second$' 2>/dev/null");
            return !firstWindow.empty() && !secondWindow.empty();
        },
        10s));
    ASSERT_EQ(runQuietly("xdotool windowactivate --sync " + firstWindow), 0);
    settle();

    ASSERT_EQ(runQuietly("xdotool keydown Alt_R"), 0);
    ASSERT_TRUE(waitFor(2));
    // Clears key:down and start, so only what the switch causes is compared.
    log_.clear();
    ASSERT_EQ(runQuietly("xdotool windowactivate --sync " + secondWindow), 0);
    ASSERT_TRUE(waitFor(4)) << ::testing::PrintToString(log_);
    // Switching applications with the key held gives other input, a context change, a release and
    // lost input, in that order.
    EXPECT_EQ(log_, (Log{"other", "context", "key:up", "lost"}));
    ASSERT_EQ(runQuietly("xdotool keyup Alt_R"), 0);
    settle();

    ASSERT_EQ(runQuietly("xdotool windowactivate --sync " + firstWindow), 0);
    // Going back is awaited as two more entries, which are then cleared so nothing spills into
    // later checks.
    ASSERT_TRUE(waitFor(2)) << ::testing::PrintToString(log_);
    settle();
}

TEST_F(ShortcutOnX11, SleepLockAndLeavingTheSessionLoseTheKey) {
    // Sleep, lock and an inactive session must each drop a held key with the same three entries.
    for (const char* command : {"sleep", "lock", "inactive"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(runQuietly("xdotool keydown Alt_R"), 0);
        ASSERT_TRUE(waitFor(2));
        log_.clear();
        // The script emits the matching logind signal, or the session's Active property turning
        // false.
        logind_->send(command);
        ASSERT_TRUE(waitFor(3)) << ::testing::PrintToString(log_);
        EXPECT_EQ(log_, (Log{"key:up", "context", "lost"}));
        ASSERT_EQ(runQuietly("xdotool keyup Alt_R"), 0);
        // Only lock leaves state behind. The next round must start unlocked, because a locked
        // session lets the key start nothing.
        if (command == std::string("lock")) logind_->send("unlock");
        settle();
    }
    // Waking up is not a reason to drop anything.
    logind_->send("wake");
    // Whatever wake caused is cleared without a check.
    settle();
}

// Keys typed into a lock screen reach Ovrin's raw events too; they start nothing until unlocked.
TEST_F(ShortcutOnX11, TheKeyStartsNothingWhileTheSessionIsLocked) {
    // Locks through the logind script and lets the resulting events arrive before the press.
    logind_->send("lock");
    settle();
    ASSERT_EQ(runQuietly("xdotool keydown Alt_R sleep 0.3 keyup Alt_R"), 0);
    // Spins a fixed 500 ms instead of waiting for entries, since none are expected.
    spinEventLoopUntil([] { return false; }, 500ms);
    EXPECT_EQ(log_, Log{});

    logind_->send("unlock");
    settle();
    ASSERT_EQ(runQuietly("xdotool keydown Alt_R sleep 0.3 keyup Alt_R"), 0);
    ASSERT_TRUE(waitFor(4)) << ::testing::PrintToString(log_);
    EXPECT_EQ(log_, (Log{"key:down", "action:start", "key:up", "action:finish"}));
}

// A locking screen saver coming on is a lock: the held key is lost, and the key starts nothing
// until it goes off.
TEST_F(ShortcutOnX11, AScreenSaverComingOnIsALock) {
    // The same helper runs the screen saver script. That script joins the session bus on its own,
    // so the address is left empty.
    LogindStandIn screenSaver("", Desktop::session->folder(), fakeScreenSaver, "fake_screensaver.py");
    ASSERT_TRUE(spinEventLoopUntil(
        [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.ScreenSaver"); },
        10s))
        << "the screen saver stand-in did not start";
    // Follows the screen saver from its start, as the program does at login.
    monitor_->stop();
    ASSERT_TRUE(monitor_->start());
    settle();

    ASSERT_EQ(runQuietly("xdotool keydown Alt_R"), 0);
    ASSERT_TRUE(waitFor(2));
    log_.clear();
    // on sets the script's state to active and emits ActiveChanged(true).
    screenSaver.send("on");
    ASSERT_TRUE(waitFor(3)) << ::testing::PrintToString(log_);
    EXPECT_EQ(log_, (Log{"key:up", "context", "lost"}));
    ASSERT_EQ(runQuietly("xdotool keyup Alt_R"), 0);
    settle();

    ASSERT_EQ(runQuietly("xdotool keydown Alt_R sleep 0.3 keyup Alt_R"), 0);
    spinEventLoopUntil([] { return false; }, 500ms);
    // While the screen saver is active, a full press and release must log nothing.
    EXPECT_EQ(log_, Log{});

    screenSaver.send("off");
    settle();
    ASSERT_EQ(runQuietly("xdotool keydown Alt_R sleep 0.3 keyup Alt_R"), 0);
    ASSERT_TRUE(waitFor(4)) << ::testing::PrintToString(log_);
    // After the screen saver turns off, only the first entry is checked.
    EXPECT_EQ(log_.front(), "key:down");
}

// The X server's own screen saver coming on counts the same. Any input turns it off again, so
// what follows is checked through the session's state rather than with a key.
TEST_F(ShortcutOnX11, TheXServersScreenSaverComingOnIsALock) {
    // A separate DesktopSessionEvents on the same bus, whose locked() is read directly.
    DesktopSessionEvents session(bus_);
    session.start();
    ASSERT_FALSE(session.locked());

    ASSERT_EQ(runQuietly("xdotool keydown Alt_R"), 0);
    ASSERT_TRUE(waitFor(2));
    log_.clear();
    // Forces the X server's own screen saver on.
    ASSERT_EQ(runQuietly("xset s activate"), 0);
    ASSERT_TRUE(waitFor(3)) << ::testing::PrintToString(log_);
    EXPECT_EQ(log_, (Log{"key:up", "context", "lost"}));
    EXPECT_TRUE(spinEventLoopUntil([&] { return session.locked(); }, 5s));

    // Resets the screen saver, after which locked() must turn false again.
    ASSERT_EQ(runQuietly("xset s reset"), 0);
    EXPECT_TRUE(spinEventLoopUntil([&] { return !session.locked(); }, 5s));
    ASSERT_EQ(runQuietly("xdotool keyup Alt_R"), 0);
    settle();
    // Stopped before the object leaves scope.
    session.stop();
}

// A program started while the screen is locked learns it from logind's LockedHint.
TEST_F(ShortcutOnX11, AProgramStartedWhileLockedKnowsItIsLocked) {
    logind_->send("lock");
    settle();
    DesktopSessionEvents later(bus_);
    later.start();
    EXPECT_TRUE(spinEventLoopUntil([&] { return later.locked(); }, 5s));
    logind_->send("unlock");
    EXPECT_TRUE(spinEventLoopUntil([&] { return !later.locked(); }, 5s));
    later.stop();
}

TEST_F(ShortcutOnX11, SignalsFromAnyoneButLogindAreNotHeard) {
    // dbus-send emits PrepareForSleep on logind's path and interface without owning
    // org.freedesktop.login1, and the monitor must ignore it.
    ASSERT_EQ(runQuietly("dbus-send --address='" + Desktop::systemBus->address() +
                         "' --type=signal /org/freedesktop/login1 org.freedesktop.login1.Manager.PrepareForSleep "
                         "boolean:true"),
              0);
    spinEventLoopUntil([] { return false; }, 300ms);
    EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
}

TEST(ShortcutOnABrokenDisplay, AnXServerThatGoesAwayIsLostInput) {
    test::ensureCoreApplication();
    // A private X server, so ending it leaves the shared desktop untouched.
    const auto started = test::startXvfb();
    test::ScopedProcess server(started.pid);
    const std::string display = started.display;

    QtExecutor executor;
    auto input =
        std::make_shared<LinuxInputSource>(std::make_unique<X11RawInputSource>(display), nullptr, [] { return false; });
    // An empty bus connection, with events taken from the private display.
    auto session = std::make_shared<DesktopSessionEvents>(QDBusConnection(QString()), display);
    ShortcutMonitor monitor({&executor, input, session, [] { return KeyboardAccess::allowed; }});
    int lost = 0;
    monitor.onLostInput = [&] { ++lost; };
    monitor.setChoice(ShortcutChoice::rightOption);
    ASSERT_TRUE(monitor.start());

    // Ends the X server while the monitor is listening to it.
    server.end();
    ASSERT_TRUE(spinEventLoopUntil([&] { return lost > 0; }, 10s));
    // Exactly one report of lost input.
    EXPECT_EQ(lost, 1);
    // Nothing to listen to any more; the next access check starts it again.
    EXPECT_FALSE(monitor.running());
}

// Keys posted through XTest reach the X server's raw events and nothing else: the paste's keys
// are announced only while the keys are heard there.
TEST(PostedKeysOnX11, AreHeardOnlyWhereTheServerReportsTheKeys) {
    test::ensureCoreApplication();
    X11RawInputSource clicks;
    // Limited to clicks, this source starts even for fn, yet it does not hear posted keys.
    clicks.setListen(X11RawInputSource::Listen::clicksOnly);
    ASSERT_TRUE(clicks.start(ShortcutChoice::fn));
    EXPECT_FALSE(clicks.hearsPostedKeys()) << "clicks only";

    LinuxInputSource input(std::make_unique<X11RawInputSource>(), nullptr, [] { return false; });
    // With rightOption and X11 the input starts. With fn and no devices it refuses, as in
    // routeFor's fn rows.
    ASSERT_TRUE(input.start(ShortcutChoice::rightOption));
    EXPECT_TRUE(input.hearsPostedKeys());
    input.stop();
    EXPECT_FALSE(input.hearsPostedKeys()) << "stopped";
    EXPECT_FALSE(input.start(ShortcutChoice::fn)) << "Fn needs input devices";
    EXPECT_FALSE(input.hearsPostedKeys());
}

// A server of its own, so that the shared desktop keeps its US layout.
TEST(KeyboardLayoutOnX11, RightAltBecomingAltGrAndBackIsReported) {
    test::ensureCoreApplication();
    const auto started = test::startXvfb();
    test::ScopedProcess server(started.pid);
    const std::string display = started.display;

    // Watches the private display; onChanged receives whether Right Alt now types characters.
    KeyboardLayoutWatcher watcher(display);
    std::vector<bool> reports;
    watcher.onChanged = [&](bool altGr) { reports.push_back(altGr); };
    ASSERT_TRUE(watcher.start());
    EXPECT_FALSE(watcher.rightAltTypesCharacters()) << "Xvfb starts with the US layout";

    ASSERT_EQ(runQuietly("setxkbmap -display " + display + " de"), 0);
    // The German layout must report true, and both the watcher and the free function must agree.
    ASSERT_TRUE(spinEventLoopUntil([&] { return !reports.empty(); }, 10s)) << "German makes Right Alt AltGr";
    EXPECT_TRUE(watcher.rightAltTypesCharacters());
    EXPECT_TRUE(rightAltTypesCharacters(display));

    ASSERT_EQ(runQuietly("setxkbmap -display " + display + " us"), 0);
    // Back to US adds a false, giving exactly the reports true, false.
    ASSERT_TRUE(spinEventLoopUntil([&] { return reports.size() == 2; }, 10s));
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_FALSE(rightAltTypesCharacters(display));

    ASSERT_EQ(runQuietly("setxkbmap -display " + display + " us -variant dvorak"), 0);
    // Dvorak leaves Right Alt without characters, so no third report may arrive within 300 ms.
    spinEventLoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(reports.size(), 2u) << "another layout without AltGr changes nothing";
}

}  // namespace
}  // namespace ovrin::platform
