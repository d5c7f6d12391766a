/*
 * Runs a throwaway PostgreSQL server for the tests and hands out empty databases on it by URL. The
 * constructor finds the installed binaries, makes a temporary folder, runs initdb there with trust
 * authentication for user ovrin, then launches postgres on a free loopback port, trying up to
 * three ports. Both programs are forked through spawn, as `nobody` when the tests run as root, and
 * the server is tied to the starting thread's life. shared() keeps one cluster for the whole test
 * process, whose destructor stops the server and deletes the folder; stop() and start() take the
 * server down and bring it back on the same data and port.
 */
#include "PostgresCluster.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <libpq-fe.h>

namespace ovrin::server::testing {

namespace {

struct Identity {
    uid_t uid;
    gid_t gid;
};

// PostgreSQL will not run as root; as root its files and processes belong to `nobody`.
std::optional<Identity> unprivilegedIdentity() {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        throw std::runtime_error("running as root and there is no user `nobody` to run PostgreSQL as");
    }
    return Identity{nobody->pw_uid, nobody->pw_gid};
}

// Starts `arguments` with its output appended to `logFile`, as `identity` when given. With
// `dieWithParent` the kernel sends SIGQUIT (PostgreSQL's immediate shutdown) when the thread
// that started it goes, so a crashed test leaves no server behind.
pid_t spawn(const std::vector<std::string>& arguments, const std::filesystem::path& logFile,
            const std::optional<Identity>& identity, bool dieWithParent) {
    // The pointers point into `arguments`, which stays alive until execv in the child.
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // O_CLOEXEC keeps the log from leaking into other children; the dup2 copies in the child do
    // not carry the flag, so only standard output and error stay open across exec.
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) {
        throw std::runtime_error("cannot open " + logFile.string());
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        // Groups first, then group, then user: once the user is changed, the process may no longer
        // change its groups or group.
        if (identity &&
            (::setgroups(0, nullptr) != 0 || ::setgid(identity->gid) != 0 || ::setuid(identity->uid) != 0)) {
            ::_exit(126);
        }
        // After the change of user, which clears it.
        if (dieWithParent && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent)) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(log);
    // The log is closed before this check, so a failed fork leaks no descriptor.
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    return pid;
}

// Retries when a signal interrupts the wait; gives the exit code, or the negated signal number,
// e.g. -9 for SIGKILL. spawn's 126 and 127 come back this way.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

int freeLoopbackPort() {
    // Binding port 0 makes the system pick a free port, which getsockname reads back; the port is
    // free only as long as the socket is open, hence the constructor's retries.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot find a free loopback port");
    }
    ::close(socket);
    return ntohs(address.sin_port);
}

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ConnectionCloser {
    void operator()(PGconn* connection) const noexcept { PQfinish(connection); }
};
struct ResultCloser {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};

}  // namespace

std::optional<std::filesystem::path> PostgresCluster::binaries() {
    // A non-empty OVRIN_POSTGRES_BIN is taken as it is, without checking that the programs exist
    // there.
    if (const char* given = std::getenv("OVRIN_POSTGRES_BIN"); given != nullptr && *given != '\0') {
        return std::filesystem::path(given);
    }
    std::optional<std::filesystem::path> newest;
    int newestVersion = -1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const std::string name = entry.path().filename().string();
        // Folder names are read as versions, "16" as 16 and a non-numeric name as 0; the highest
        // one holding both postgres and initdb wins. A missing /usr/lib/postgresql only sets
        // `error` and gives no binaries.
        const int version = std::atoi(name.c_str());
        if (version > newestVersion && std::filesystem::exists(entry.path() / "bin" / "postgres") &&
            std::filesystem::exists(entry.path() / "bin" / "initdb")) {
            newestVersion = version;
            newest = entry.path() / "bin";
        }
    }
    return newest;
}

PostgresCluster::PostgresCluster() {
    const auto found = binaries();
    if (!found) {
        throw std::runtime_error("PostgreSQL's initdb and postgres are not installed (package postgresql)");
    }
    binaries_ = *found;
    std::string pattern = (std::filesystem::temp_directory_path() / "ovrin-postgres-XXXXXX").string();
    // mkdtemp replaces the Xs of `pattern` in place, so it then holds the folder's real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder for PostgreSQL");
    }
    folder_ = pattern;
    const auto identity = unprivilegedIdentity();
    // As root the folder goes to `nobody`, so initdb and postgres running as that user can create
    // files in it.
    if (identity && ::chown(folder_.c_str(), identity->uid, identity->gid) != 0) {
        throw std::runtime_error("cannot give " + folder_.string() + " to nobody");
    }
    const int initialised = waitFor(spawn({(binaries_ / "initdb").string(), "-D", (folder_ / "data").string(), "-U",
                                           "ovrin", "--auth=trust", "-E", "UTF8", "--no-locale", "--no-sync"},
                                          folder_ / "initdb.log", identity, false));
    if (initialised != 0) {
        // The folder is deleted before the throw, since the destructor never runs for an object
        // whose constructor threw.
        const std::string log = readWhole(folder_ / "initdb.log");
        std::filesystem::remove_all(folder_);
        throw std::runtime_error("initdb failed:\n" + log);
    }
    // Another process may take the port between our look and the server's bind: try again.
    for (int attempt = 0;; ++attempt) {
        port_ = freeLoopbackPort();
        try {
            launch();
            return;
        } catch (const std::runtime_error&) {
            // Attempts 0, 1 and 2: three ports in all, and the third failure is passed on.
            if (attempt == 2) {
                throw;
            }
        }
    }
}

PostgresCluster::~PostgresCluster() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// Built on first call, so tests that skip never start a server, and destroyed at program exit.
PostgresCluster& PostgresCluster::shared() {
    static PostgresCluster cluster;
    return cluster;
}

void PostgresCluster::launch() {
    pid_ = spawn({(binaries_ / "postgres").string(),
                  "-D",
                  (folder_ / "data").string(),
                  "-p",
                  std::to_string(port_),
                  "-c",
                  "listen_addresses=127.0.0.1",
                  "-c",
                  "unix_socket_directories=" + folder_.string(),
                  "-c",
                  "fsync=off",
                  "-c",
                  "synchronous_commit=off",
                  "-c",
                  "full_page_writes=off",
                  "-c",
                  "max_connections=200",
                  "-c",
                  "shared_buffers=16MB",
                  "-c",
                  "log_min_messages=warning"},
                 folder_ / "postgres.log", unprivilegedIdentity(), true);
    // Polls every 20 ms for up to 30 s until the server accepts connections as ovrin.
    const std::string conninfo = "host=127.0.0.1 port=" + std::to_string(port_) + " user=ovrin dbname=postgres";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (PQping(conninfo.c_str()) != PQPING_OK) {
        int status = 0;
        // Gives up once the child has exited or the deadline has passed; the process is killed and
        // reaped only while running() still reports it.
        if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
            if (running()) {
                ::kill(pid_, SIGKILL);
                waitFor(pid_);
            }
            // Reset before the throw so that stop() and start() treat the server as down.
            pid_ = -1;
            throw std::runtime_error("PostgreSQL did not start:\n" + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PostgresCluster::stop() {
    if (!running()) {
        return;
    }
    ::kill(pid_, SIGINT);
    waitFor(pid_);
    pid_ = -1;
}

void PostgresCluster::start() {
    if (!running()) {
        // Relaunches on the same data folder and port_; no retry on another port here.
        launch();
    }
}

std::string PostgresCluster::url(const std::string& database) const {
    return "postgresql://ovrin@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresCluster::createDatabase() {
    // Names run ovrin_1, ovrin_2 and so on for the process's life, so every test gets a database
    // no other test has used.
    const std::string name = "ovrin_" + std::to_string(++databases_);
    execute("postgres", "CREATE DATABASE " + name);
    return url(name);
}

void PostgresCluster::execute(const std::string& database, const std::string& sql) const {
    // One connection per statement, closed through ConnectionCloser even when a throw leaves the
    // function.
    const std::unique_ptr<PGconn, ConnectionCloser> connection(PQconnectdb(url(database).c_str()));
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw std::runtime_error(std::string("cannot connect to the test's PostgreSQL: ") +
                                 PQerrorMessage(connection.get()));
    }
    const std::unique_ptr<PGresult, ResultCloser> result(PQexec(connection.get(), sql.c_str()));
    const auto status = PQresultStatus(result.get());
    // Statements that return rows are accepted as well as those that return none; any other status
    // throws with the statement and the server's message.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
    }
}

std::string PostgresCluster::log() const { return readWhole(folder_ / "postgres.log"); }

}  // namespace ovrin::server::testing
