// Throughput and latency of ovrin-server on loopback: loads, saves, and many writers racing
// for one account; then hostile clients: /health while 40 clients trickle their headers, and a
// burst of 1,000 connections at once. The server runs in this process with its real SQLite store
// in a temporary folder and logs to /dev/null; clients keep their connections alive, as a load
// balancer or a busy client would. Client and server share this machine's cores, as they would
// with wrk (bench/wrk_server.sh measures the real program at 8, 64 and 256 connections).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "server/BearerTokens.h"
#include "server/Listener.h"
#include "server/OpenFileLimit.h"
#include "server/SqliteVocabularyStore.h"
#include "server/VocabularyService.h"

using namespace ovrin::server;

namespace {

// Number of seeded accounts; benchmark threads pick an account by their thread index modulo this
// count.
constexpr int accounts = 8;

// Bearer token for an account number; makeTokens maps it to "account<n>" and headersFor sends it,
// so both must build it the same way.
std::string tokenOf(int account) { return "bench-token-" + std::to_string(account) + "-5e0c2f9a"; }

// The whole server in this process: a SQLite store in a randomly named temporary folder, the
// vocabulary service over it, and a listener on a loopback port that runs on its own thread.
class BenchServer {
public:
    // Members initialise in declaration order, and this list relies on it: the comma expression
    // creates the folder before the store opens its file there, the service gets an already built
    // store and tokens, the listener gets the service, and the thread starts listener_.run() last,
    // once everything it touches exists. Port 0 lets the system choose a free port, read back
    // through port().
    BenchServer()
        : directory_(std::filesystem::temp_directory_path() /
                     ("ovrin-bench-" + std::to_string(std::random_device()()))),
          tokens_(makeTokens()),
          store_((std::filesystem::create_directories(directory_), directory_ / "vocabulary.sqlite3")),
          devNull_(std::fopen("/dev/null", "w")), service_(store_, tokens_, options()),
          listener_(ListenAddress{"127.0.0.1", 0}, std::nullopt, service_, everyClientOnLoopback()),
          thread_([this] { listener_.run(); }) {
        // A realistic list: 30 terms of a dozen characters.
        std::vector<std::string> terms;
        // Thirty terms, "Vocabulary term 0" to "Vocabulary term 29".
        for (int i = 0; i < 30; ++i) {
            terms.push_back("Vocabulary term " + std::to_string(i));
        }
        // Seeds every account straight through the store, not over HTTP, so each has a stored list
        // before any benchmark runs.
        for (int account = 0; account < accounts; ++account) {
            store_.save("account" + std::to_string(account), 0, terms);
        }
    }
    // The listener stops first so run() returns and the thread can be joined; only then can the
    // log file be closed and the folder holding the database be removed.
    ~BenchServer() {
        listener_.stop();
        thread_.join();
        std::fclose(devNull_);
        std::filesystem::remove_all(directory_);
    }

    int port() const { return listener_.port(); }

private:
    // One "<token> account<n>" line per account, parsed as a token table.
    static BearerTokens makeTokens() {
        std::string text;
        for (int account = 0; account < accounts; ++account) {
            text += tokenOf(account) + " account" + std::to_string(account) + "\n";
        }
        return BearerTokens::parse(text, "bench tokens");
    }
    // Log lines still cost their formatting and a write, but land in /dev/null; the mutex keeps
    // lines from concurrent callers whole. logMutex_ and devNull_ are declared before service_, so
    // they exist when it is built with this.
    ServiceOptions options() {
        ServiceOptions options;
        options.log = [this](std::string_view line) {
            std::lock_guard lock(logMutex_);
            std::fwrite(line.data(), 1, line.size(), devNull_);
            std::fputc('\n', devNull_);
        };
        return options;
    }

    // The bench's clients stand for many people but all connect from 127.0.0.1.
    static ConnectionLimits everyClientOnLoopback() {
        ConnectionLimits limits;
        limits.connectionsPerClient = limits.connections;
        return limits;
    }

    std::filesystem::path directory_;
    BearerTokens tokens_;
    SqliteVocabularyStore store_;
    std::mutex logMutex_;
    std::FILE* devNull_;
    VocabularyService service_;
    Listener listener_;
    std::thread thread_;
};

// Built on first call, shared by every benchmark and thread, destroyed at program exit.
BenchServer& server() {
    static BenchServer instance;
    return instance;
}

// Per-thread latency percentiles, averaged over threads in the report.
void reportLatencies(benchmark::State& state, std::vector<double>& milliseconds) {
    // A thread that ran no iterations reports no counters.
    if (milliseconds.empty()) {
        return;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    // Nearest rank, clamped to the last index: with 200 samples, 0.99 gives index 198; with one
    // sample every fraction gives index 0.
    const auto at = [&](double fraction) {
        const auto index = static_cast<std::size_t>(fraction * static_cast<double>(milliseconds.size()));
        return milliseconds[std::min(milliseconds.size() - 1, index)];
    };
    // kAvgThreads divides the sum over threads by the thread count, so the report shows the mean
    // of the per-thread percentiles.
    state.counters["p50_ms"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
    state.counters["p99_ms"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
    state.counters["max_ms"] = benchmark::Counter(milliseconds.back(), benchmark::Counter::kAvgThreads);
}

httplib::Headers headersFor(int account) {
    return {{"Authorization", "Bearer " + tokenOf(account)}, {"Accept", "application/json"}};
}

// The account's current revision, or nothing when the load failed.
std::optional<std::int64_t> loadRevision(httplib::Client& client, const httplib::Headers& headers) {
    // A false result means the request itself failed, with no status.
    const auto loaded = client.Get("/v1/vocabulary", headers);
    if (!loaded || loaded->status != 200) {
        return std::nullopt;
    }
    // nlohmann throws if the body is not JSON or its revision is not an integer.
    return nlohmann::json::parse(loaded->body)["revision"].get<std::int64_t>();
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Each thread has its own keep-alive client, so its GETs reuse one connection after the first.
void LoadVocabulary(benchmark::State& state) {
    httplib::Client client("127.0.0.1", server().port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const auto headers = headersFor(state.thread_index() % accounts);
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = client.Get("/v1/vocabulary", headers);
        // Recorded before the status check, so a failing request's latency is kept too.
        latencies.push_back(millisecondsSince(start));
        if (!result || result->status != 200) {
            state.SkipWithError("load failed");
            break;
        }
    }
    // One GET per iteration, so items per second is requests per second.
    state.SetItemsProcessed(state.iterations());
    reportLatencies(state, latencies);
}
// ThreadRange doubles: 1, 2, 4 and 8 threads, timed in real time since threads mostly wait on the
// network.
BENCHMARK(LoadVocabulary)->ThreadRange(1, 8)->UseRealTime()->MinTime(2.0);

// At most four threads, each on its own account, so these saves never race one another.
void SaveVocabulary(benchmark::State& state) {
    httplib::Client client("127.0.0.1", server().port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const int account = state.thread_index() % accounts;
    const auto headers = headersFor(account);
    // The revision the first save must offer; -1 marks a failed load.
    auto revision = loadRevision(client, headers).value_or(-1);
    if (revision < 0) {
        state.SkipWithError("load failed");
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        // The terms change with the revision, so every save carries a new list.
        const std::vector<std::string> terms{"NASA", "Jon", "save " + std::to_string(revision)};
        const std::string body = nlohmann::json{{"revision", revision}, {"terms", terms}}.dump(2);
        const auto start = std::chrono::steady_clock::now();
        const auto result = client.Put("/v1/vocabulary", headers, body, "application/json; charset=utf-8");
        latencies.push_back(millisecondsSince(start));
        if (!result || result->status != 200) {
            state.SkipWithError("save failed");
            break;
        }
        // The next save offers revision + 1, assuming each accepted save advances the stored
        // revision by exactly one; any other step makes the next PUT fail and ends the run.
        ++revision;
    }
    state.SetItemsProcessed(state.iterations());
    reportLatencies(state, latencies);
}
BENCHMARK(SaveVocabulary)->ThreadRange(1, 4)->UseRealTime()->MinTime(2.0);

// Every thread saves to the same account, reloading and retrying on each conflict, as the
// desktop client does; an iteration is one save that landed.
void RacingWriters(benchmark::State& state) {
    httplib::Client client("127.0.0.1", server().port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    // Account 7, which SaveVocabulary's threads (accounts 0 to 3) never touch.
    const auto headers = headersFor(accounts - 1);
    std::int64_t conflicts = 0;
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Each pass loads the current revision and offers it; a 409 means another writer landed in
        // between, so the conflict is counted and the loop reloads.
        while (true) {
            const auto revision = loadRevision(client, headers);
            if (!revision) {
                state.SkipWithError("load failed");
                break;
            }
            const std::vector<std::string> terms{"writer", std::to_string(state.thread_index())};
            const std::string body = nlohmann::json{{"revision", *revision}, {"terms", terms}}.dump(2);
            const auto result = client.Put("/v1/vocabulary", headers, body, "application/json; charset=utf-8");
            if (result && result->status == 409) {
                ++conflicts;
                continue;
            }
            if (!result || result->status != 200) {
                state.SkipWithError("save failed");
            }
            break;
        }
        // Covers every load and retry until this thread's save landed.
        latencies.push_back(millisecondsSince(start));
    }
    state.SetItemsProcessed(state.iterations());
    // Conflicts per landed save, with max guarding against zero iterations: 300 conflicts over 100
    // saves gives 3.0.
    state.counters["conflicts_per_save"] =
        benchmark::Counter(static_cast<double>(conflicts) / std::max<std::int64_t>(1, state.iterations()),
                           benchmark::Counter::kAvgThreads);
    reportLatencies(state, latencies);
}
BENCHMARK(RacingWriters)->Threads(4)->UseRealTime()->MinTime(2.0);

// A loopback connection with nothing between the bytes given and the socket.
class RawSocket {
public:
    // For a non-blocking socket the connect may still be in progress when the constructor returns;
    // BurstOfConnections waits for POLLOUT before writing.
    explicit RawSocket(int port, bool blocking = true)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0)) {
        int yes = 1;
        // Sends single bytes at once rather than letting Nagle's algorithm hold them back.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Each RawSocket owns its descriptor; copies are deleted so it is closed exactly once.
    ~RawSocket() { ::close(fd_); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    int fd() const { return fd_; }
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; true only if one
    // send took every byte.
    bool write(std::string_view bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Whether a whole /health answer (its header and 37-byte body) arrives before `deadline`.
    bool awaitHealth(std::chrono::steady_clock::time_point deadline) {
        while (true) {
            // Complete once the header end is found and 37 body bytes follow it: with the header
            // ending at index 100, 141 bytes are needed.
            const auto end = received_.find("\r\n\r\n");
            if (end != std::string::npos && received_.size() >= end + 4 + 37) {
                return received_.starts_with("HTTP/1.1 200");
            }
            // Recomputed each pass, so the waits together never run past the deadline.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd waiting{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buffer[1024];
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            // Zero means the server closed the connection, negative an error; either way no
            // answer.
            if (count <= 0) {
                return false;
            }
            received_.append(buffer, static_cast<std::size_t>(count));
        }
    }

private:
    int fd_;
    // Bytes gathered across recv calls, since an answer may arrive in pieces.
    std::string received_;
};

// 41 bytes; the trickler sends it one byte per round.
constexpr std::string_view healthRequest = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// /health on a fresh connection, every 100 ms, while 40 other connections each send one byte of
// their header every 2 s: none of them may hold up the probe.
void HealthUnderSlowClients(benchmark::State& state) {
    const int port = server().port();
    std::vector<std::unique_ptr<RawSocket>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawSocket>(port));
    }
    std::atomic<bool> done{false};
    std::thread trickler([&] {
        // The byte index wraps modulo 41 and a round takes 2 s, so a slow connection needs 82 s to
        // finish one request, longer than the 60 probes take.
        for (std::size_t byte = 0; !done; byte = (byte + 1) % healthRequest.size()) {
            for (auto& client : slow) {
                client->write(healthRequest.substr(byte, 1));
            }
            // Twenty 100 ms steps make the 2 s pause, checking done so the thread ends within 100
            // ms.
            for (int wait = 0; wait < 20 && !done; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    });
    std::vector<double> latencies;
    int failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RawSocket probe(port);
        // A fresh connection per probe with a 5 s limit; if the write fails, no wait is made.
        const bool answered = probe.write(healthRequest) && probe.awaitHealth(start + std::chrono::seconds(5));
        latencies.push_back(millisecondsSince(start));
        failures += answered ? 0 : 1;
        // The pause lies inside the timed loop, so per-iteration time includes it; the latencies
        // above do not.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Joined before return, while the slow sockets it writes to still exist.
    done = true;
    trickler.join();
    state.counters["unanswered"] = failures;
    reportLatencies(state, latencies);
}
BENCHMARK(HealthUnderSlowClients)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

// 1,000 connections opened at once, each asking for /health: how many are answered within 10 s.
void BurstOfConnections(benchmark::State& state) {
    constexpr int burst = 1000;
    // Both ends of every connection live in this process, so the burst needs over 2,000
    // descriptors.
    raiseOpenFileLimit();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<RawSocket>> clients;
        for (int i = 0; i < burst; ++i) {
            // Non-blocking, so all 1,000 connects start without waiting for each handshake.
            clients.push_back(std::make_unique<RawSocket>(server().port(), false));
        }
        int served = 0;
        const auto deadline = start + std::chrono::seconds(10);
        for (auto& client : clients) {
            pollfd writable{client->fd(), POLLOUT, 0};
            ::poll(&writable, 1, 10000);
            // Clients are handled in order against one shared deadline, so later ones get only
            // what remains of the 10 s.
            served += client->write(healthRequest) && client->awaitHealth(deadline) ? 1 : 0;
        }
        state.counters["served"] = served;
        state.counters["of"] = burst;
        // Time until the last client was handled, answered or not.
        state.counters["all_answered_ms"] = millisecondsSince(start);
    }
}
BENCHMARK(BurstOfConnections)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main; the server starts on first use and is torn down at exit.
BENCHMARK_MAIN();
