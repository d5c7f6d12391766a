#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace ovrin::server::testing {

// A PostgreSQL server of the test's own: initdb into a fresh folder under the temporary
// directory, then `postgres` listening on a free loopback port (and a socket in that folder), with
// trust authentication for the user `ovrin` and durability switched off for speed. As root it
// runs as `nobody`, since PostgreSQL refuses to run as root. Stopped and removed when destroyed;
// if the test process dies, the server is sent SIGQUIT by the kernel (it is tied to the thread
// that started it, so start it from the main thread or one that outlives it).
class PostgresCluster {
public:
    // The folder of Debian's initdb and postgres (the newest /usr/lib/postgresql/N/bin), or
    // $OVRIN_POSTGRES_BIN when set; nothing when they are not installed.
    static std::optional<std::filesystem::path> binaries();

    // Initialises and starts the cluster; throws std::runtime_error (with the server's log)
    // when it cannot.
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // One cluster for the whole test program, started on first use.
    static PostgresCluster& shared();

    // postgresql://ovrin@127.0.0.1:PORT/DATABASE
    std::string url(const std::string& database = "postgres") const;
    // A new empty database (ovrin_1, ovrin_2, ...); returns its URL.
    std::string createDatabase();
    // Runs SQL (no parameters, any number of statements) in `database` as the superuser; throws
    // std::runtime_error with the server's message when it fails.
    void execute(const std::string& database, const std::string& sql) const;

    // Fast shutdown (SIGINT), waiting until the server has exited: clients see their
    // connections closed and new ones refused.
    void stop();
    // Starts the stopped server again on the same port and data, and waits until it accepts
    // connections.
    void start();
    bool running() const noexcept { return pid_ > 0; }

    int port() const noexcept { return port_; }
    const std::filesystem::path& folder() const noexcept { return folder_; }
    std::string log() const;

private:
    void launch();

    std::filesystem::path binaries_;
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
    int databases_ = 0;
};

}  // namespace ovrin::server::testing
