/*
 * Turns the server's arguments and environment into a CommandLine. parse reads the options in one
 * pass and accepts both "--opt value" and "--opt=value". As it goes, it checks numbers against
 * each option's range and normalises proxy addresses. Only after the loop does it check which
 * options need or exclude others, and then it fills in the default data and token paths from the
 * XDG variables. A help request skips those checks and defaults; usage returns the matching help
 * text.
 */
#include "server/CommandLine.h"

#include <charconv>

#include <boost/asio/ip/address.hpp>

#include "server/ConfigurationError.h"
#include "server/DatabaseUrl.h"

namespace ovrin::server {

namespace {

// A missing variable reads as empty, and callers treat that like an unset one.
std::string lookup(const std::map<std::string, std::string>& environment, const std::string& name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

// An XDG base directory: the variable when it holds an absolute path (relative ones are
// invalid and must be ignored), else the fallback under the home directory.
std::filesystem::path baseDirectory(const std::map<std::string, std::string>& environment, const std::string& variable,
                                    const std::filesystem::path& fallbackUnderHome) {
    const std::filesystem::path given = lookup(environment, variable);
    // An empty or relative value is not absolute, so both fall through to the fallback under HOME.
    if (given.is_absolute()) {
        return given;
    }
    const std::string home = lookup(environment, "HOME");
    if (home.empty()) {
        throw ConfigurationError("neither " + variable + " nor HOME is set; give the path explicitly");
    }
    return std::filesystem::path(home) / fallbackUnderHome;
}

// from_chars accepts no '+', blanks or trailing text, so "12 " and "+5" are refused, as is
// anything outside smallest to largest. With smallest 1 and largest 3600, "0" is refused and "600"
// returns 600.
long long number(const std::string& option, const std::string& text, long long largest, long long smallest = 0) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < smallest ||
        value > largest) {
        throw ConfigurationError(option + " expects a whole number from " + std::to_string(smallest) + " to " +
                                 std::to_string(largest) + ", not \"" + text + "\"");
    }
    return value;
}

std::string ipAddress(const std::string& option, const std::string& text) {
    boost::system::error_code error;
    // Stored in canonical text form, so 0:0:0:0:0:0:0:1 becomes ::1; trusted proxies are later
    // compared as text.
    const auto address = boost::asio::ip::make_address(text, error);
    if (error) {
        throw ConfigurationError(option + " expects an IP address such as 127.0.0.1, not \"" + text + "\"");
    }
    return address.to_string();
}

}  // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment) {
    CommandLine line;
    std::optional<std::filesystem::path> data;
    std::optional<std::filesystem::path> tokens;
    std::optional<std::filesystem::path> certificate;
    std::optional<std::filesystem::path> key;
    // These record whether the options appeared at all, for the cross-checks after the loop; their
    // values go into line directly.
    bool logFileSizeGiven = false;
    bool databaseConnectionsGiven = false;

    // Each argument is read as an option; values reach the loop only through the value lambda.
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        std::string option = arguments[index];
        std::optional<std::string> inlineValue;
        // Only long options split at '=': "--busy-timeout=5000" yields the option "--busy-timeout"
        // and the value "5000". A value may itself contain '=', since only the first one splits.
        if (const auto equals = option.find('='); option.starts_with("--") && equals != std::string::npos) {
            inlineValue = option.substr(equals + 1);
            option.resize(equals);
        }
        // Help is recorded, but the loop goes on, so a later unknown option or malformed value
        // still throws.
        if (option == "--help" || option == "-h") {
            line.help = true;
            continue;
        }
        // Called only by options that take a value. Without an inline value, it consumes the next
        // argument by advancing index, so that argument is not read again as an option.
        const auto value = [&]() -> std::string {
            if (inlineValue) {
                return *inlineValue;
            }
            if (index + 1 >= arguments.size()) {
                throw ConfigurationError(option + " needs a value");
            }
            return arguments[++index];
        };
        if (option == "--listen") {
            line.listen = ListenAddress::parse(value());
        } else if (option == "--data") {
            data = value();
        } else if (option == "--tokens") {
            tokens = value();
        } else if (option == "--cert") {
            certificate = value();
        } else if (option == "--key") {
            key = value();
        } else if (option == "--access-window") {
            // The window may be up to 366 days, counted in seconds; 0 is allowed.
            line.accessWindow = std::chrono::seconds(number(option, value(), 366LL * 24 * 3600));
        } else if (option == "--busy-timeout") {
            line.busyTimeout = std::chrono::milliseconds(number(option, value(), 600'000));
        } else if (option == "--log-file") {
            line.logFile = value();
        } else if (option == "--log-file-size") {
            // The size may range from 4096 bytes up to 1 TiB (1 << 40).
            line.logFileSize = static_cast<std::uint64_t>(number(option, value(), 1LL << 40, 4096));
            logFileSizeGiven = true;
        } else if (option == "--smtp") {
            line.smtp = value();
        } else if (option == "--smtp-user") {
            line.smtpUser = value();
        } else if (option == "--smtp-password-file") {
            line.smtpPasswordFile = value();
        } else if (option == "--mail-from") {
            line.mailFrom = value();
        } else if (option == "--mail-folder") {
            line.mailFolder = value();
        } else if (option == "--code-validity") {
            // A code must stay valid for at least 1 second and at most 3600.
            line.codeValidity = std::chrono::seconds(number(option, value(), 3600, 1));
        } else if (option == "--codes-per-address") {
            line.codesPerAddress = static_cast<int>(number(option, value(), 1000, 1));
        } else if (option == "--requests-per-client") {
            line.requestsPerClient = static_cast<int>(number(option, value(), 1'000'000, 1));
        } else if (option == "--drain-timeout") {
            line.drainTimeout = std::chrono::seconds(number(option, value(), 3600));
        } else if (option == "--trusted-proxy") {
            // Repeatable: each occurrence adds one address.
            line.trustedProxies.push_back(ipAddress(option, value()));
        } else if (option == "--database") {
            line.database = value();
        } else if (option == "--database-connections") {
            // Allowed range is 1 to 1000. databaseConnectionsGiven lets the check below reject
            // this option without --database.
            line.databaseConnections = static_cast<std::size_t>(number(option, value(), 1000, 1));
            databaseConnectionsGiven = true;
        } else if (option == "--copy-from-sqlite") {
            line.copyFromSqlite = value();
        } else if (option == "--overwrite") {
            line.overwrite = true;
        } else {
            throw ConfigurationError("unknown option \"" + option + "\"");
        }
    }
    // With help requested, the cross-checks and default paths are skipped, so --help works without
    // HOME and with any mix of valid options.
    if (line.help) {
        return line;
    }
    // The cross-checks run only after every option has been read, so the order of options on the
    // command line does not matter.
    if (certificate.has_value() != key.has_value()) {
        throw ConfigurationError("--cert and --key go together");
    }
    if (logFileSizeGiven && !line.logFile) {
        throw ConfigurationError("--log-file-size needs --log-file");
    }
    if (line.smtp && line.mailFolder) {
        throw ConfigurationError("--smtp and --mail-folder exclude each other: codes go one way");
    }
    if (line.smtp && !line.mailFrom) {
        throw ConfigurationError("--smtp needs --mail-from, the address the codes come from");
    }
    // Credentials apply only to a relay, and the user and the password file must come as a pair.
    if ((line.smtpUser || line.smtpPasswordFile) && !line.smtp) {
        throw ConfigurationError("--smtp-user and --smtp-password-file need --smtp");
    }
    if (line.smtpUser.has_value() != line.smtpPasswordFile.has_value()) {
        throw ConfigurationError("--smtp-user and --smtp-password-file go together");
    }
    if (line.database && !isPostgresUrl(*line.database)) {
        throw ConfigurationError("--database expects a postgresql:// or postgres:// URL");
    }
    // Only one store may be named: an explicit --data beside --database is refused, though the
    // default data path is still filled in below.
    if (line.database && data) {
        throw ConfigurationError("--data and --database exclude each other: the data lives in one place");
    }
    // The message names whichever of the two options was given; when both were given, it names
    // --copy-from-sqlite.
    if ((databaseConnectionsGiven || line.copyFromSqlite) && !line.database) {
        throw ConfigurationError(std::string(line.copyFromSqlite ? "--copy-from-sqlite" : "--database-connections") +
                                 " needs --database");
    }
    if (line.overwrite && !line.copyFromSqlite) {
        throw ConfigurationError("--overwrite needs --copy-from-sqlite");
    }
    if (certificate) {
        line.tls = TlsFiles{*certificate, *key};
    }
    // Computed after the loop, so a relative XDG variable or a missing HOME only fails when no
    // explicit path was given; with both --data and --tokens given, neither is needed.
    line.data =
        data ? *data : baseDirectory(environment, "XDG_DATA_HOME", ".local/share") / "ovrin" / "vocabulary.sqlite3";
    line.tokens =
        tokens ? *tokens : baseDirectory(environment, "XDG_CONFIG_HOME", ".config") / "ovrin" / "server-tokens";
    return line;
}

// Returns the whole help text; the XDG default paths it names are the ones parse computes.
std::string CommandLine::usage() {
    return "Usage: ovrin-server [--listen HOST:PORT] [--data FILE] [--tokens FILE] [--cert FILE --key FILE]\n"
           "                    [--access-window SECONDS] [--busy-timeout MILLISECONDS]\n"
           "                    [--log-file FILE [--log-file-size BYTES]]\n"
           "                    [--smtp URL [--smtp-user USER --smtp-password-file FILE] --mail-from ADDRESS\n"
           "                     | --mail-folder DIR] [--code-validity SECONDS]\n"
           "                    [--codes-per-address COUNT] [--requests-per-client COUNT]\n"
           "                    [--database URL [--database-connections COUNT]]\n"
           "       ovrin-server --copy-from-sqlite FILE --database URL [--overwrite]\n"
           "                    [--drain-timeout SECONDS] [--trusted-proxy ADDRESS]...\n"
           "\n"
           "Serves the Ovrin account and vocabulary service.\n"
           "  --listen HOST:PORT      address to listen on (default 127.0.0.1:8787; port 0 picks a free port).\n"
           "                          Addresses other than loopback need --cert and --key.\n"
           "  --data FILE             SQLite database (default $XDG_DATA_HOME/ovrin/vocabulary.sqlite3,\n"
           "                          or ~/.local/share/ovrin/vocabulary.sqlite3)\n"
           "  --tokens FILE           bearer tokens, one `TOKEN ACCOUNT` per line (default\n"
           "                          $XDG_CONFIG_HOME/ovrin/server-tokens, or ~/.config/ovrin/server-tokens)\n"
           "  --cert FILE --key FILE  serve HTTPS with this PEM certificate (chain) and key\n"
           "  --access-window SECONDS how long clients may reuse a loaded list (default 600; 0: not at all)\n"
           "  --busy-timeout MS       how long a request waits for the database lock before 503 (default 5000)\n"
           "  --log-file FILE         write the request log to FILE instead of the journal or stderr\n"
           "  --log-file-size BYTES   rotate FILE at this size, keeping FILE.1 to FILE.3 (default 10485760)\n"
           "  --database URL          keep the data in PostgreSQL (postgresql://USER@HOST:PORT/DB) instead of\n"
           "                          the SQLite file; the busy timeout bounds each wait for it\n"
           "  --database-connections N  connections to PostgreSQL (default 8)\n"
           "  --copy-from-sqlite FILE copy the SQLite file into the --database and exit; a database that\n"
           "                          already holds data is emptied first only with --overwrite\n"
           "  --drain-timeout SECONDS on SIGTERM or SIGINT, how long requests in flight may take to finish\n"
           "                          (default 30)\n"
           "  --trusted-proxy ADDRESS a load balancer whose X-Forwarded-For names the client (repeatable)\n"
           "\n"
           "Accounts with emailed sign-in codes, served only when codes have somewhere to go:\n"
           "  --smtp URL              mail codes through this relay: smtp://HOST:PORT (STARTTLS when offered,\n"
           "                          required with credentials off loopback) or smtps://HOST:PORT\n"
           "  --smtp-user USER --smtp-password-file FILE   the relay's credentials (the file holds the password)\n"
           "  --mail-from ADDRESS     the sender of the codes (needed with --smtp; default ovrin@localhost)\n"
           "  --mail-folder DIR       write each message to a file in DIR instead of mailing it\n"
           "  --code-validity SECONDS how long a code is valid (default 600)\n"
           "  --codes-per-address N   codes mailed to one address per 10 minutes (default 5)\n"
           "  --requests-per-client N sign-in and sign-up requests from one client address per 10 minutes\n"
           "                          (default 30)\n"
           "\n"
           "Prints `listening on HOST:PORT` once ready; logs one line per request to the journal when\n"
           "started by systemd, else to stderr; stops cleanly on SIGTERM or SIGINT (a second one: at once).\n";
}

}  // namespace ovrin::server
