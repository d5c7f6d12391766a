/*
 * Runs a real HAProxy for tests, in front of server instances on loopback. The repository's
 * configuration is rewritten so the proxy runs in the foreground as the test user, binds a free
 * loopback port and forwards to the given instance ports. The constructor writes the rewritten
 * configuration and a log file into the given folder, forks and execs haproxy, then polls /healthz
 * through the proxy. port() leaves -1 unless a 200 comes back. The destructor terminates and reaps
 * the child while its pid is still recorded.
 */
#include "HaproxyProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "ServerTestSupport.h"

namespace ovrin::server::testing {

namespace {

using namespace std::chrono_literals;

// A loopback port nothing listens on at the moment; HAProxy binds it right after.
int freePort() {
    // Binding port 0 lets the kernel pick an unused loopback port, which getsockname then reads
    // back. If either call fails, -1 is returned.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(probe);
    return port;
}

bool startsWith(const std::string& line, std::string_view word) {
    // Leading spaces and tabs are skipped, so indented directives in any section match.
    const auto first = line.find_first_not_of(" \t");
    return first != std::string::npos && std::string_view(line).substr(first).starts_with(word);
}

}  // namespace

std::string HaproxyProcess::localConfiguration(const std::string& deployed, int port,
                                               const std::vector<int>& instancePorts) {
    std::istringstream in(deployed);
    std::ostringstream out;
    bool serversWritten = false;
    for (std::string line; std::getline(in, line);) {
        // Syslog, the switch of user and group, and daemon mode are dropped, so HAProxy stays in
        // the foreground as the test user and writes to its own output.
        if (startsWith(line, "log ") || startsWith(line, "user ") || startsWith(line, "group ") ||
            startsWith(line, "daemon")) {
            continue;
        }
        // The deployed limit needs twice as many open files as the tests' machine may grant, and
        // HAProxy refuses to start when it cannot have them; a test opens a few dozen connections.
        if (startsWith(line, "maxconn ")) {
            out << "    maxconn 256\n";
            continue;
        }
        // Every bind line becomes a plain loopback bind on the chosen port, so nothing else
        // written on the original line is kept.
        if (startsWith(line, "bind ")) {
            out << "    bind 127.0.0.1:" << port << "\n";
            continue;
        }
        if (startsWith(line, "server ")) {
            if (!std::exchange(serversWritten, true)) {
                for (std::size_t i = 0; i < instancePorts.size(); ++i) {
                    out << "    server ovrin" << i + 1 << " 127.0.0.1:" << instancePorts[i] << "\n";
                }
            }
            continue;
        }
        out << line << "\n";
    }
    return out.str();
}

HaproxyProcess::HaproxyProcess(const std::filesystem::path& folder, const std::vector<int>& instancePorts) {
    const int port = freePort();
    const auto configuration = folder / "haproxy.cfg";
    std::ofstream(configuration) << localConfiguration(readFile(OVRIN_HAPROXY_CONFIG), port, instancePorts);
    const auto output = folder / "haproxy.log";
    pid_ = fork();
    if (pid_ == 0) {
        // In the child, stdout truncates haproxy.log and stderr appends to it, so both streams
        // share the file. -db keeps HAProxy in the foreground, where the parent can wait on it.
        const FILE* out = freopen(output.c_str(), "w", stdout);
        const FILE* err = freopen(output.c_str(), "a", stderr);
        (void)out;
        (void)err;
        execl("/usr/sbin/haproxy", "haproxy", "-db", "-f", configuration.c_str(), nullptr);
        // Reached only if execl fails. _exit ends the child at once, so it never goes on to run
        // the test's code.
        _exit(127);
    }
    // Ready once it answers the readiness check through to an instance.
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1s);
    // The loop polls for up to 10 seconds in 50 ms steps. A 200 means HAProxy forwarded the check
    // to a healthy instance.
    for (auto waited = 0ms; waited < 10s; waited += 50ms) {
        if (const auto reply = client.Get("/healthz"); reply && reply->status == 200) {
            port_ = port;
            return;
        }
        // A child that has already exited is reaped here, and its pid is cleared so the destructor
        // does not signal it.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
}

HaproxyProcess::~HaproxyProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // The blocking waitpid after SIGTERM reaps the child, so no zombie is left.
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace ovrin::server::testing
