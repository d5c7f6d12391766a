#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/ListenAddress.h"
#include "server/TlsFiles.h"

namespace ovrin::server {

// What `ovrin-server` is asked to do, read from its arguments, with defaults from the XDG
// base directories:
//   ovrin-server [--listen HOST:PORT] [--data FILE] [--tokens FILE] [--cert FILE --key FILE]
//                [--access-window SECONDS] [--busy-timeout MILLISECONDS]
//                [--log-file FILE [--log-file-size BYTES]]
//                [--smtp URL [--smtp-user USER --smtp-password-file FILE] --mail-from ADDRESS | --mail-folder DIR]
//                [--code-validity SECONDS] [--codes-per-address COUNT] [--requests-per-client COUNT]
//                [--database postgresql://… [--database-connections COUNT]]
//   ovrin-server --copy-from-sqlite FILE --database postgresql://… [--overwrite]
//                [--drain-timeout SECONDS] [--trusted-proxy ADDRESS]...
struct CommandLine {
    ListenAddress listen;
    std::filesystem::path data;    // $XDG_DATA_HOME/ovrin/vocabulary.sqlite3
    std::filesystem::path tokens;  // $XDG_CONFIG_HOME/ovrin/server-tokens
    std::optional<TlsFiles> tls;
    std::chrono::seconds accessWindow{600};
    std::chrono::milliseconds busyTimeout{5000};
    // The request log goes to the journal or standard error unless a file is given.
    std::optional<std::filesystem::path> logFile;
    std::uint64_t logFileSize = 10 * 1024 * 1024;
    // Where sign-in codes go: an SMTP relay, or a folder of message files. Neither: accounts
    // with emailed codes are not served.
    std::optional<std::string> smtp;
    std::optional<std::string> smtpUser;
    std::optional<std::filesystem::path> smtpPasswordFile;
    std::optional<std::string> mailFrom;
    std::optional<std::filesystem::path> mailFolder;
    std::chrono::seconds codeValidity{600};
    int codesPerAddress = 5;
    int requestsPerClient = 30;
    // A PostgreSQL database (postgresql://… or postgres://…) instead of the SQLite file `data`,
    // reached through a pool of this many connections.
    std::optional<std::string> database;
    std::size_t databaseConnections = 8;
    // Copy this SQLite file into `database` and exit, emptying a database that holds data first
    // only when `overwrite`.
    std::optional<std::filesystem::path> copyFromSqlite;
    bool overwrite = false;
    // How long a stop signal waits for the requests in flight before the process exits anyway.
    std::chrono::seconds drainTimeout{30};
    // Load balancers whose X-Forwarded-For is believed, in the form the peer address is printed.
    std::vector<std::string> trustedProxies;
    bool help = false;

    // `arguments` excludes the program name; `environment` supplies XDG_DATA_HOME,
    // XDG_CONFIG_HOME and HOME. Throws ConfigurationError for an unknown option, a missing or
    // malformed value, --cert without --key (or the reverse), --log-file-size without
    // --log-file, --smtp with --mail-folder, --smtp without --mail-from, or the relay's
    // credentials without --smtp or one without the other, --database with --data or not a
    // PostgreSQL URL, --database-connections or --copy-from-sqlite without --database, or
    // --overwrite without --copy-from-sqlite.
    static CommandLine parse(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment);

    static std::string usage();
};

}  // namespace ovrin::server
