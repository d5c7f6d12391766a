#pragma once

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "support/DriveExecutor.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovrin::fakes {

using namespace std::chrono_literals;

// Long enough that only a broken client reaches it; no test expects to wait this long.
inline constexpr auto serverGuard = 10s;

// Drives the executor until the task ends; work arrives from the model's worker threads.
template <typename T>
void runUntilDone(async::ManualExecutor& executor, const async::TaskHandle<T>& handle) {
    ASSERT_TRUE(test::driveUntil(
        executor, [&] { return handle.isDone(); }, serverGuard))
        << "the task did not finish";
}

// A completion whose message content is `content`, as both servers send it.
inline std::string completionWith(const std::string& content, const std::string& finishReason = "stop") {
    nlohmann::json completion = {{"id", "chatcmpl-1"},
                                 {"object", "chat.completion"},
                                 {"choices",
                                  {{{"index", 0},
                                    {"message", {{"role", "assistant"}, {"content", content}}},
                                    {"finish_reason", finishReason}}}}};
    return completion.dump();
}

// An OpenAI-compatible server on a free loopback port that records every chat request and
// answers with whatever the test set.
class FakeModelServer {
public:
    FakeModelServer() {
        server_.Get("/v1/models", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"object":"list","data":[{"id":"test-model","object":"model"}]})",
                                 "application/json");
            std::lock_guard lock(mutex_);
            ++modelListings_;
            changed_.notify_all();
        });
        server_.Post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            requests_.push_back(nlohmann::ordered_json::parse(request.body, nullptr, false));
            contentTypes_.push_back(request.get_header_value("Content-Type"));
            response.status = status_;
            response.set_content(body_, "application/json");
            changed_.notify_all();
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~FakeModelServer() {
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void answer(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }

    std::vector<nlohmann::ordered_json> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> contentTypes() const {
        std::lock_guard lock(mutex_);
        return contentTypes_;
    }
    int modelListings() const {
        std::lock_guard lock(mutex_);
        return modelListings_;
    }

    bool waitForRequests(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, serverGuard, [&] { return requests_.size() >= count; });
    }
    bool waitForModelListings(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, serverGuard, [&] { return modelListings_ >= count; });
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<nlohmann::ordered_json> requests_;
    std::vector<std::string> contentTypes_;
    int modelListings_ = 0;
    int status_ = 200;
    std::string body_ = "{}";
};

// A loopback socket bound to a free port, for as long as it lives.
class LoopbackSocket {
public:
    LoopbackSocket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int fd() const { return fd_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

// Bound but never listening: connections are refused at once, and no other test or program can
// take the port meanwhile.
using ClosedPort = LoopbackSocket;

// Accepts one connection, reads the request and never answers; notes when the client hangs up.
class SilentServer {
public:
    SilentServer() {
        ::listen(socket_.fd(), 4);
        [[maybe_unused]] const int piped = ::pipe2(stop_, O_CLOEXEC);
        thread_ = std::thread([this] { serve(); });
    }
    ~SilentServer() {
        stop();
        thread_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    std::string url() const { return socket_.url(); }

    // Until the whole request has arrived.
    bool waitForRequest() { return waitFor(received_); }
    // When the client holds on, the server hangs up itself so that the test ends with a failure
    // rather than waiting for the client's own limit.
    bool waitForClientToHangUp() {
        const bool hungUp = waitFor(hungUp_);
        if (!hungUp) stop();
        return hungUp;
    }

private:
    void stop() { [[maybe_unused]] const auto written = ::write(stop_[1], "x", 1); }

    // Waits for `fd` to be readable; false once stopped.
    bool readable(int fd) {
        pollfd fds[] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0) return false;
        return (fds[1].revents & POLLIN) == 0;
    }

    void serve() {
        if (!readable(socket_.fd())) return;
        const int connection = ::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        char buffer[4096];
        std::string request;
        while (readable(connection)) {
            const auto count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) {
                mark(hungUp_);
                break;
            }
            request.append(buffer, static_cast<std::size_t>(count));
            if (isComplete(request)) mark(received_);
        }
        ::close(connection);
    }

    // Headers and the whole body are in: the client has nothing left to send and waits.
    static bool isComplete(const std::string& request) {
        const auto headersEnd = request.find("\r\n\r\n");
        if (headersEnd == std::string::npos) return false;
        std::string headers = request.substr(0, headersEnd);
        for (auto& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t length = 0;
        const auto field = headers.find("\r\ncontent-length:");
        if (field != std::string::npos) length = std::stoul(headers.substr(field + 17));
        return request.size() >= headersEnd + 4 + length;
    }

    void mark(bool& flag) {
        std::lock_guard lock(mutex_);
        flag = true;
        changed_.notify_all();
    }
    bool waitFor(const bool& flag) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, serverGuard, [&] { return flag; });
    }

    LoopbackSocket socket_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool received_ = false;
    bool hungUp_ = false;
};

}  // namespace ovrin::fakes
