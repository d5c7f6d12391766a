// ovrin-server: the account and vocabulary service of Ovrin. See docs/server.md.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "server/AccountService.h"
#include "server/BearerTokens.h"
#include "server/CommandLine.h"
#include "server/ConfigurationError.h"
#include "server/EmailAddress.h"
#include "server/Listener.h"
#include "server/LogQueue.h"
#include "server/LogSinks.h"
#include "server/MailFolder.h"
#include "server/OpenFileLimit.h"
#include "server/RotatingLogFile.h"
#include "server/SmtpMailer.h"
#include "server/ServerStores.h"
#include "server/VocabularyService.h"

// The POSIX environment: an array of NAME=VALUE strings ended by a null pointer, read by
// environmentVariables().
extern char** environ;

namespace {

using namespace ovrin::server;

// Configuration errors end the process with 2; every other failure, including a listener that
// cannot serve, ends it with 1.
constexpr int exitFailure = 1;
constexpr int exitConfiguration = 2;
// File descriptors kept for the database, the log and the listening socket.
constexpr std::size_t reservedDescriptors = 64;

// Splits each entry at its first '=', so "A=b=c" gives A → "b=c". An entry with no '=' is skipped,
// and when a name repeats, emplace keeps its first value.
std::map<std::string, std::string> environmentVariables() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (const auto equals = text.find('='); equals != std::string::npos) {
            variables.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    return variables;
}

// Only warns and never stops start-up. A file whose status cannot be read is passed over in
// silence. Any group or other bit counts, write or execute too: mode 640 warns, 600 does not.
void warnIfOthersCanRead(const std::filesystem::path& tokens) {
    using std::filesystem::perms;
    std::error_code error;
    const auto permissions = std::filesystem::status(tokens, error).permissions();
    if (!error && (permissions & (perms::group_all | perms::others_all)) != perms::none) {
        std::cerr << "ovrin-server: warning: other users can read " << tokens.string() << "; chmod 600 it\n";
    }
}

// Only the first line is the password. A trailing CR is dropped, so a file saved with CRLF line
// ends gives the same password. An empty file gives an empty password.
std::string readPassword(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw ConfigurationError("cannot read the SMTP password file " + file.string());
    }
    std::string password;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    warnIfOthersCanRead(file);
    return password;
}

// Where codes go, or nothing when accounts are not served.
std::unique_ptr<CodeMailer> codeMailer(const CommandLine& line) {
    // The sender address is checked whenever it is given, even when no mailer will use it. A mail
    // folder wins over SMTP when both are set.
    if (line.mailFrom && !normalisedEmail(*line.mailFrom)) {
        throw ConfigurationError("--mail-from expects a plain address such as ovrin@example.com");
    }
    if (line.mailFolder) {
        return std::make_unique<MailFolder>(*line.mailFolder);
    }
    if (line.smtp) {
        SmtpSettings settings;
        settings.url = *line.smtp;
        settings.user = line.smtpUser;
        if (line.smtpPasswordFile) {
            settings.password = readPassword(*line.smtpPasswordFile);
        }
        settings.from = *normalisedEmail(*line.mailFrom);
        return std::make_unique<SmtpMailer>(std::move(settings));
    }
    // A null mailer makes serve() run without an AccountService.
    return nullptr;
}

void prepareDataDirectory(const std::filesystem::path& data) {
    // absolute() comes first so that a bare file name such as "vocab.db" has the working directory
    // as its parent rather than an empty path.
    const auto directory = std::filesystem::absolute(data).parent_path();
    std::error_code error;
    // A folder that already exists is used as it is; its permissions are not changed.
    if (std::filesystem::exists(directory, error)) {
        return;
    }
    std::filesystem::create_directories(directory, error);
    if (error) {
        throw ConfigurationError("cannot create " + directory.string() + ": " + error.message());
    }
    // Vocabularies are personal: the folder we create is the owner's alone.
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all, error);
}

// The rotating file is held by a shared_ptr inside the lambda, so every copy of the sink writes to
// the same open file for as long as any copy lives.
LogQueue::Sink logSink(const CommandLine& line) {
    switch (chooseLogDestination(line.logFile.has_value())) {
    case LogDestination::file: {
        auto file = std::make_shared<RotatingLogFile>(*line.logFile, line.logFileSize);
        return [file](std::string_view text) { file->write(text); };
    }
    case LogDestination::journal: return journalSink();
    case LogDestination::standardError: break;
    }
    return standardErrorSink();
}

// Leaves descriptors for other uses: min(half, 64) of the raised limit. With 1024 descriptors the
// cap is 1024 − 64 = 960; with 100 it is 100 − 50 = 50. The default connection limit is only ever
// lowered here.
ConnectionLimits connectionLimits() {
    ConnectionLimits limits;
    const std::size_t descriptors = raiseOpenFileLimit();
    limits.connections = std::min(limits.connections, descriptors - std::min(descriptors / 2, reservedDescriptors));
    return limits;
}

// Only SIGINT and SIGTERM are in the stop set, so every other number is named SIGTERM.
const char* signalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

enum class DrainOutcome { drained, timedOut, signalledAgain };

// After serving was told to stop: waits until it has (`finished`, announced by a stop signal
// to this thread), the drain timeout passes, or the operator sends a stop signal again.
DrainOutcome awaitDrain(const sigset_t& stopSignals, std::chrono::seconds timeout, const std::atomic<bool>& finished) {
    // The deadline is on the steady clock, so changes to the wall clock neither shorten nor
    // stretch the drain.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The time left is worked out again on each pass, so interrupted waits do not add to the
        // total.
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return finished ? DrainOutcome::drained : DrainOutcome::timedOut;
        }
        // Splits what is left into whole seconds and nanoseconds for timespec: 2.3 s left becomes
        // {2, 300000000}.
        const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
        const timespec wait{static_cast<time_t>(seconds.count()),
                            static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
        // sigtimedwait returns the signal number, or −1 with EAGAIN on timeout and EINTR on
        // interruption. Both go round again, and after a timeout the next pass finds the deadline
        // gone.
        const int signal = sigtimedwait(&stopSignals, nullptr, &wait);
        if (signal > 0) {
            // The serving thread sets `finished` before it sends its wake-up SIGTERM. A signal
            // seen with `finished` true is therefore that wake-up and not the operator.
            return finished ? DrainOutcome::drained : DrainOutcome::signalledAgain;
        }
        // Any other failure of the wait is treated as a timeout.
        if (errno != EINTR && errno != EAGAIN) {
            return DrainOutcome::timedOut;
        }
    }
}

// Tokens, mailer, data folder and stores are all set up before the listener exists, so
// configuration errors surface before anything is listening.
int serve(const CommandLine& line, const sigset_t& stopSignals) {
    const BearerTokens tokens = BearerTokens::load(line.tokens);
    warnIfOthersCanRead(line.tokens);
    const auto mailer = codeMailer(line);
    if (!line.database) {
        prepareDataDirectory(line.data);
    }
    ServerStores stores(line);
    // The log is declared before the services that push to it through options.log. Destruction
    // runs in reverse order, so those services are gone before the log is.
    LogQueue log(logSink(line));
    ServiceOptions options;
    options.accessWindow = line.accessWindow;
    options.log = [&log](std::string_view text) { log.push(text); };
    options.trustedProxies = line.trustedProxies;
    // Built only when there is a mailer. options.accounts points into it, so it is declared before
    // the service that uses it.
    std::optional<AccountService> accounts;
    if (mailer) {
        AccountOptions accountOptions;
        if (line.mailFrom) {
            accountOptions.mailFrom = *normalisedEmail(*line.mailFrom);
        }
        accountOptions.codeValidity = line.codeValidity;
        accountOptions.codesPerAddress = line.codesPerAddress;
        accountOptions.requestsPerClient = line.requestsPerClient;
        accounts.emplace(stores.accounts(), *mailer, accountOptions, options.log);
        options.accounts = &*accounts;
    }
    VocabularyService service(stores.vocabularies(), tokens, options);
    ConnectionLimits limits = connectionLimits();
    // Trusted proxies are handed to the listener as peers without a per-peer cap.
    limits.uncappedPeers = line.trustedProxies;
    Listener listener(line.listen, line.tls, service, limits);
    // std::endl flushes, so a process reading standard output sees the address at once.
    std::cout << "listening on " << listener.address() << std::endl;
    service.log(std::string("serving ") + (listener.secure() ? "HTTPS" : "HTTP") + " on " + listener.address() +
                " for " + std::to_string(tokens.size()) + " token(s), data in " + stores.location() +
                (line.smtp             ? ", codes mailed through the relay"
                     : line.mailFolder ? ", codes written to " + line.mailFolder->string()
                                       : ", no email sign-in"));

    // Set by the main thread once listener.run() returns. The watcher reads it to tell its wake-up
    // signal from an operator's.
    std::atomic<bool> finishing{false};
    std::thread watcher([&] {
        int signal = 0;
        // Blocks until SIGTERM or SIGINT. This works only because every thread keeps both blocked,
        // so none of them takes the signal.
        sigwait(&stopSignals, &signal);
        // The signal is the wake-up sent after serving ended, so there is nothing to drain.
        if (finishing) {
            return;
        }
        service.log(std::string("draining on ") + signalName(signal) + ": at most " +
                    std::to_string(line.drainTimeout.count()) + " s for the requests in flight");
        // The service is told first, then the listener. awaitDrain then watches the same
        // `finishing` flag that the main thread sets when run() returns.
        service.startDraining();
        listener.drain();
        const auto outcome = awaitDrain(stopSignals, line.drainTimeout, finishing);
        if (outcome == DrainOutcome::drained) {
            return;
        }
        // Serving threads may still be inside a request, so nothing is unwound: the log is
        // flushed and the process ends where it stands.
        service.log(outcome == DrainOutcome::timedOut ? "drain timed out with " +
                            std::to_string(listener.openConnections()) + " connection(s) open; stopping"
                                                      : "stopping at once on a second signal");
        // The flush is bounded to two seconds. std::_Exit skips destructors and atexit handlers,
        // and the process ends with status 0.
        log.flush(std::chrono::seconds(2));
        std::_Exit(0);
    });
    // Blocks for as long as serving lasts; false means the listener could not serve.
    const bool served = listener.run();
    // Set before the signal below, so the watcher sees true in whichever wait it is in when the
    // signal arrives.
    finishing = true;
    // Wakes the watcher when serving ended on its own; the signal stays blocked, so it is
    // only ever received by sigwait.
    pthread_kill(watcher.native_handle(), SIGTERM);
    // join() returns only after the watcher has seen the wake-up or has finished its own drain.
    watcher.join();
    if (!served) {
        std::cerr << "ovrin-server: could not serve on " << listener.address() << "\n";
        return exitFailure;
    }
    service.log("stopped");
    return 0;
}

}  // namespace

// Runs the server, prints usage, or copies SQLite data into Postgres, and maps failures to exit
// codes.
int main(int argc, char** argv) {
    // Stop signals are taken by one thread through sigwait. They are blocked here, before any
    // other thread exists, so every thread (the server's workers too) inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that hangs up mid-response must cost that response, not the process.
    signal(SIGPIPE, SIG_IGN);

    // ConfigurationError is caught before std::exception, so it keeps exit code 2.
    try {
        const CommandLine line =
            CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), environmentVariables());
        if (line.help) {
            std::cout << CommandLine::usage();
            return 0;
        }
        // Copying is a one-off run: it prints to standard output and exits without serving.
        if (line.copyFromSqlite) {
            copyIntoPostgres(line, std::cout);
            return 0;
        }
        return serve(line, stopSignals);
    } catch (const ConfigurationError& error) {
        std::cerr << "ovrin-server: " << error.what() << "\n";
        return exitConfiguration;
    } catch (const std::exception& error) {
        std::cerr << "ovrin-server: " << error.what() << "\n";
        return exitFailure;
    }
}
