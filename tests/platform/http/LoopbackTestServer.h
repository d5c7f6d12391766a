#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ovrin::testing {

// A small HTTP server on a free loopback port, run on its own threads for the length of a test,
// that misbehaves in the ways the real service never does: redirects, extra properties, server
// errors, the wrong media type, silence and answers that never end. It records what reached it.
class LoopbackTestServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        int remotePort = 0;
        std::string authorization;
        std::string accept;
        std::optional<std::string> cookie;
    };

    LoopbackTestServer() {
        const auto json = "application/json";
        const auto list = R"({"terms":["Ada","Bo"],"revision":3,"accessExpiresAt":"2025-01-31T12:00:00.000Z"})";
        server_.Get("/ok/v1/vocabulary", [=, this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_header("Set-Cookie", "session=abc; Path=/");
            response.set_content(list, json);
        });
        server_.Put("/ok/v1/vocabulary", [=, this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(R"({"terms":["Ada","Bo"],"revision":4})", json);
        });
        server_.Get("/redirect/v1/vocabulary", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.status = 302;
            response.set_header("Location", url("/target/v1/vocabulary"));
        });
        server_.Get("/target/v1/vocabulary", [=, this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(list, json);
        });
        server_.Get("/extra/v1/vocabulary", [=, this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(R"({"terms":[],"revision":1,"owner":"someone"})", json);
        });
        const auto serverError = [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.status = 500;
            response.set_content("<h1>Internal Server Error</h1>", "text/html");
        };
        server_.Get("/error/v1/vocabulary", serverError);
        server_.Put("/error/v1/vocabulary", serverError);
        server_.Get("/html/v1/vocabulary", [=, this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(list, "text/html; charset=utf-8");
        });
        // Says nothing at all until the test ends.
        server_.Get("/silent", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(10), [this] { return stopping_; });
            response.set_content("late", "text/plain");
        });
        // Starts answering at once and never finishes: a byte now and then, until the client goes.
        server_.Get("/trickle", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // Not a type the server compresses: compression would hold the bytes back.
            response.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                const bool written = sink.write("x", 1);
                std::unique_lock lock(mutex_);
                if (!written) trickleClientGone_ = true;
                if (!written || stopping_) return false;
                changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping_; });
                return true;
            });
        });

        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing to a server that is not listening yet, so a test that ends at
        // once would otherwise leave the thread listening forever.
        while (!server_.is_running()) std::this_thread::yield();
    }

    ~LoopbackTestServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    int hits(const std::string& path) const {
        int n = 0;
        for (const auto& request : seen()) n += request.path == path;
        return n;
    }

    bool trickleClientGone() const {
        std::lock_guard lock(mutex_);
        return trickleClientGone_;
    }

private:
    void record(const httplib::Request& request) {
        Seen seen{request.method,
                  request.path,
                  request.remote_port,
                  request.get_header_value("Authorization"),
                  request.get_header_value("Accept"),
                  std::nullopt};
        if (request.has_header("Cookie")) seen.cookie = request.get_header_value("Cookie");
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(seen));
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool trickleClientGone_ = false;
    std::vector<Seen> seen_;
};

}  // namespace ovrin::testing
