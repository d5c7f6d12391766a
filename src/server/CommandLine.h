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
    bool help = false;

    // `arguments` excludes the program name; `environment` supplies XDG_DATA_HOME,
    // XDG_CONFIG_HOME and HOME. Throws ConfigurationError for an unknown option, a missing or
    // malformed value, --cert without --key (or the reverse), or --log-file-size without
    // --log-file.
    static CommandLine parse(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment);

    static std::string usage();
};

}  // namespace ovrin::server
