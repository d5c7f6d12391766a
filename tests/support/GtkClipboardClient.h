/*
 * Runs an embedded Python GTK 3 script as a child process and talks to it over two pipes, one JSON
 * object per line each way. The constructor writes the script into the given folder, forks and
 * execs python3 with the pipes as its standard input and output, then blocks until the script
 * reports "ready". Requests go out through send(). readReports() drains the non-blocking reply
 * pipe into a queue, and waitFor() removes the first queued report of a given event while the Qt
 * event loop runs. offer(), read() and showWindow() each pair one request with its report.
 */
#pragma once

#include "support/DesktopSession.h"
#include "support/QtEventLoop.h"

#include <QByteArray>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ovrin::test {

// Another program on the desktop, as GTK 3 makes one: it owns the clipboard with the targets
// and bytes it is given, reads the clipboard as a pasting application does, and shows a window
// with a text field that reports what it receives (keys and text). One JSON request per line in,
// one JSON report per line out.
constexpr const char* gtkClipboardClientScript = R"PY(
import base64, json, os, sys
import gi
gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, GLib, Gtk

clipboard_atom = Gdk.Atom.intern('CLIPBOARD', False)
not_copied = {'TARGETS', 'MULTIPLE', 'TIMESTAMP', 'SAVE_TARGETS'}
offered = []
owner = Gtk.Invisible()

def report(**fields):
    sys.stdout.write(json.dumps(fields) + '\n')
    sys.stdout.flush()

def serve(widget, selection_data, info, time):
    name, data = offered[info]
    selection_data.set(Gdk.Atom.intern(name, False), 8, data)

owner.connect('selection-get', serve)

def offer(targets):
    offered[:] = [(name, base64.b64decode(data)) for name, data in targets]
    Gtk.selection_clear_targets(owner, clipboard_atom)
    for info, (name, _) in enumerate(offered):
        Gtk.selection_add_target(owner, clipboard_atom, Gdk.Atom.intern(name, False), info)
    report(event='offered', owned=Gtk.selection_owner_set(owner, clipboard_atom, Gdk.CURRENT_TIME))

def read():
    clipboard = Gtk.Clipboard.get(clipboard_atom)
    ok, atoms = clipboard.wait_for_targets()
    names = [atom.name() for atom in atoms] if ok else []
    data = {}
    for name in names:
        if name in not_copied:
            continue
        contents = clipboard.wait_for_contents(Gdk.Atom.intern(name, False))
        fetched = contents is not None and contents.get_length() >= 0
        data[name] = base64.b64encode(contents.get_data()).decode() if fetched else None
    report(event='read', targets=names, data=data)

def show_window(wmclass):
    window = Gtk.Window(title='paste target')
    if wmclass:
        window.set_wmclass(*wmclass)
    entry = Gtk.Entry()
    window.add(entry)
    entry.connect('changed', lambda e: report(event='entry', text=e.get_text()))
    def key(widget, event):
        report(event='key', name=Gdk.keyval_name(event.keyval),
               control=bool(event.state & Gdk.ModifierType.CONTROL_MASK),
               shift=bool(event.state & Gdk.ModifierType.SHIFT_MASK))
        return False
    window.connect('key-press-event', key)
    window.connect('map-event', lambda *args: report(event='window', id=window.get_window().get_xid()))
    window.show_all()
    entry.grab_focus()

def command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    request = json.loads(line)
    if request['do'] == 'offer':
        offer(request['targets'])
    elif request['do'] == 'read':
        read()
    elif request['do'] == 'text':
        report(event='text', text=Gtk.Clipboard.get(clipboard_atom).wait_for_text())
    elif request['do'] == 'window':
        show_window(request.get('wmclass'))
    return True

GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
report(event='ready')
Gtk.main()
)PY";

using Targets = std::vector<std::pair<std::string, std::string>>;

// Bytes cross the JSON pipe as base64, which the script decodes with base64.b64decode;
// fromStdString copies by length, so embedded NUL bytes survive.
inline std::string toBase64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}
// Reverses the script's base64.b64encode output back into raw bytes.
inline std::string fromBase64(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

// What the client found on the clipboard: every listed target, and the bytes of each one it
// fetched (none for a target the owner refused).
struct ClipboardRead {
    // Every target name the owner listed, in reported order, including names such as TARGETS that
    // the script lists but never fetches.
    std::vector<std::string> targets;
    // One entry per target the script fetched, in the order of targets; nullopt where the script
    // sent null because the owner returned no data.
    std::vector<std::pair<std::string, std::optional<std::string>>> data;

    // Returns the first matching entry. It returns nullopt both for a target absent from data and
    // for one the owner refused, so callers cannot tell these apart.
    std::optional<std::string> bytesOf(const std::string& target) const {
        for (const auto& [name, bytes] : data)
            if (name == target) return bytes;
        return std::nullopt;
    }
};

// Owns one child process and the parent's ends of both pipes, which is why copying is deleted.
class GtkClipboardClient {
public:
    // Starts the client on the desktop of this process's DISPLAY; `folder` keeps its script and log.
    explicit GtkClipboardClient(const std::filesystem::path& folder) {
        // The script is rewritten on every construction, replacing any earlier copy in the folder.
        const auto script = folder / "gtk_clipboard_client.py";
        std::ofstream(script) << gtkClipboardClientScript;
        int toClient[2], fromClient[2];
        if (::pipe(toClient) != 0 || ::pipe(fromClient) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::dup2(toClient[0], STDIN_FILENO);
            ::dup2(fromClient[1], STDOUT_FILENO);
            // Standard error is appended to a log, so GTK warnings never mix into the JSON lines
            // on standard output.
            std::freopen((folder / "gtk_clipboard_client.log").c_str(), "a", stderr);
            // The child must also close its copy of the request pipe's write end; otherwise the
            // script would never see end of input when the parent closes input_.
            for (int fd : {toClient[0], toClient[1], fromClient[0], fromClient[1]}) ::close(fd);
            ::setenv("NO_AT_BRIDGE", "1", 1);
            ::setenv("GDK_BACKEND", "x11", 1);
            ::execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toClient[0]);
        ::close(fromClient[1]);
        // input_ carries requests to the script. output_ is made non-blocking so readReports() can
        // drain it without waiting.
        input_ = toClient[1];
        output_ = fromClient[0];
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
        // The script prints "ready" only after its imports and its standard-input watch are set
        // up; 20 seconds allows for a slow GTK start.
        if (!waitFor("ready", std::chrono::seconds(20)))
            throw std::runtime_error("the GTK client did not start (are python3-gi and gir1.2-gtk-3.0 installed?)");
    }

    // SIGCONT comes first so a frozen client can run again. Closing input_ gives the script end of
    // input, on which command() calls Gtk.main_quit.
    ~GtkClipboardClient() {
        ::kill(pid_, SIGCONT);
        ::close(input_);
        ::close(output_);
        endProcess(pid_);
    }

    GtkClipboardClient(const GtkClipboardClient&) = delete;
    GtkClipboardClient& operator=(const GtkClipboardClient&) = delete;

    pid_t pid() const { return pid_; }

    // A single write may take only part of the line, so the loop keeps writing until every byte
    // has gone; a write of zero or less throws.
    void send(const nlohmann::json& request) {
        const auto line = request.dump() + "\n";
        std::size_t written = 0;
        while (written < line.size()) {
            const auto n = ::write(input_, line.data() + written, line.size() - written);
            if (n <= 0) throw std::runtime_error("the GTK client stopped reading");
            written += static_cast<std::size_t>(n);
        }
    }

    // The first report of `event` not yet taken. The Qt event loop turns meanwhile, since this
    // program may be the one that serves the clipboard the client reads.
    std::optional<nlohmann::json> waitFor(const std::string& event,
                                          std::chrono::milliseconds guard = std::chrono::seconds(10)) {
        // Reports of other events stay queued in arrival order for later calls; only the first
        // match is removed.
        std::optional<nlohmann::json> found;
        auto take = [&] {
            readReports();
            for (auto report = reports_.begin(); report != reports_.end(); ++report) {
                if ((*report)["event"] != event) continue;
                found = std::move(*report);
                reports_.erase(report);
                return true;
            }
            return false;
        };
        // Tries once before spinning, so a report already in the queue returns without entering
        // the event loop. On timeout, found stays empty.
        if (!take()) spinEventLoopUntil(take, guard);
        return found;
    }

    // Whether a report of `event` came, without waiting for one.
    bool hasReported(const std::string& event) {
        // Unlike waitFor, this leaves the matching report in the queue.
        readReports();
        for (const auto& report : reports_)
            if (report["event"] == event) return true;
        return false;
    }

    // Each pair becomes a two-element JSON array [name, base64], which the script unpacks. The
    // list index becomes the info number serve() uses to find the bytes. Returns true only when
    // the report says "owned" is true, and false when no report arrives.
    bool offer(const Targets& targets) {
        auto list = nlohmann::json::array();
        for (const auto& [name, bytes] : targets) list.push_back({name, toBase64(bytes)});
        send({{"do", "offer"}, {"targets", list}});
        const auto offered = waitFor("offered");
        return offered && (*offered)["owned"] == true;
    }

    // For example, a report with targets ["TARGETS", "image/png"] and data {"image/png": "..."}
    // gives both names in targets but only image/png in data, because the script skips names in
    // not_copied.
    std::optional<ClipboardRead> read(std::chrono::milliseconds guard = std::chrono::seconds(10)) {
        send({{"do", "read"}});
        const auto report = waitFor("read", guard);
        if (!report) return std::nullopt;
        ClipboardRead read;
        for (const auto& target : (*report)["targets"]) read.targets.push_back(target);
        for (const auto& target : read.targets) {
            // Targets the script skipped have no key in data and are left out, not recorded as
            // refused.
            if (!(*report)["data"].contains(target)) continue;
            const auto& bytes = (*report)["data"][target];
            read.data.emplace_back(
                target, bytes.is_null() ? std::nullopt : std::optional(fromBase64(bytes.get<std::string>())));
        }
        return read;
    }

    // Shows the client's window with its text field; its X window id, once it is on screen.
    std::optional<std::string> showWindow(const std::optional<std::pair<std::string, std::string>>& wmclass = {}) {
        // wmclass is sent as a two-element array, which the script spreads into set_wmclass.
        nlohmann::json request{{"do", "window"}};
        if (wmclass) request["wmclass"] = {wmclass->first, wmclass->second};
        send(request);
        // The script reports "window" from map-event, so the id arrives only once the window is
        // mapped; it is returned as a decimal string, for example 41943041 becomes "41943041".
        const auto shown = waitFor("window");
        if (!shown) return std::nullopt;
        return std::to_string((*shown)["id"].get<long>());
    }

    // A client that never answers: stopped until resumed (or ended).
    void freeze() { ::kill(pid_, SIGSTOP); }
    void resume() { ::kill(pid_, SIGCONT); }

private:
    // Reads until read returns 0 (end of file) or -1 (EAGAIN on the non-blocking pipe), then
    // parses each complete line. A partial last line stays in pending_ until its newline arrives,
    // and a malformed line makes parse throw.
    void readReports() {
        char buffer[65536];
        for (;;) {
            const auto n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0) break;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            reports_.push_back(nlohmann::json::parse(pending_.substr(0, end)));
            pending_.erase(0, end + 1);
        }
    }

    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    // Bytes received after the last newline.
    std::string pending_;
    // Parsed reports not yet taken, oldest first.
    std::deque<nlohmann::json> reports_;
};

}  // namespace ovrin::test
