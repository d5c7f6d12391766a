#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/Listener.h"

namespace ovrin::server {

// What `ovrin-server` is asked to do, read from its arguments, with defaults from the XDG
// base directories:
//   ovrin-server [--listen HOST:PORT] [--data FILE] [--tokens FILE] [--cert FILE --key FILE]
//                [--access-window SECONDS] [--busy-timeout MILLISECONDS]
struct CommandLine {
    ListenAddress listen;
    std::filesystem::path data;    // $XDG_DATA_HOME/ovrin/vocabulary.sqlite3
    std::filesystem::path tokens;  // $XDG_CONFIG_HOME/ovrin/server-tokens
    std::optional<TlsFiles> tls;
    std::chrono::seconds accessWindow{600};
    std::chrono::milliseconds busyTimeout{5000};
    bool help = false;

    // `arguments` excludes the program name; `environment` supplies XDG_DATA_HOME,
    // XDG_CONFIG_HOME and HOME. Throws ConfigurationError for an unknown option, a missing or
    // malformed value, or --cert without --key (or the reverse).
    static CommandLine parse(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment);

    static std::string usage();
};

}  // namespace ovrin::server
