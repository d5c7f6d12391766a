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

// An OpenAI-style transcription server on a free loopback port, for the length of a test. Under
// /ok it answers with a fixed text, under /slow it says nothing until the test ends, under
// /error it fails with 500 and under /html it answers with a page. It keeps the forms it got.
class FakeTranscriptionServer {
public:
    static constexpr const char* answer = R"({"text":" Send it to Marc.\n"})";

    struct Form {
        std::string path;
        std::string contentType;
        std::string fileName;
        std::string fileType;
        std::string file;
        std::optional<std::string> model;
        std::optional<std::string> prompt;
        std::optional<std::string> responseFormat;
    };

    FakeTranscriptionServer() {
        server_.Post("/ok/v1/audio/transcriptions",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         record(request);
                         response.set_content(answer, "application/json");
                     });
        server_.Post("/slow/v1/audio/transcriptions",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         record(request);
                         std::unique_lock lock(mutex_);
                         // Holds the answer until the destructor sets stopping_ or ten seconds
                         // pass, so a client-side limit can run out first. The wait releases the
                         // mutex, so record() and forms() keep working meanwhile.
                         changed_.wait_for(lock, std::chrono::seconds(10), [this] { return stopping_; });
                         response.set_content(answer, "application/json");
                     });
        server_.Post("/error/v1/audio/transcriptions",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         record(request);
                         response.status = 500;
                         response.set_content(R"({"error":"model not loaded"})", "application/json");
                     });
        server_.Post("/html/v1/audio/transcriptions",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         record(request);
                         response.set_content("<h1>It works</h1>", "text/html");
                     });
        // The operating system picks any free port, so several servers never compete for one.
        // url() formats this port into every address it returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop() is called. The yield loop after it keeps the
        // constructor from returning before the server is running.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }

    ~FakeTranscriptionServer() {
        {
            std::lock_guard lock(mutex_);
            // The flag is set under the mutex before notify_all, so the slow handler's predicate
            // cannot miss it. Doing this before stop() lets that handler return at once rather
            // than after its ten seconds.
            stopping_ = true;
        }
        changed_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    std::vector<Form> forms() const {
        std::lock_guard lock(mutex_);
        // Returns a copy, so callers can read it while handlers go on appending.
        return forms_;
    }

private:
    // Every multipart part is read through cpp-httplib's file API, including the plain text fields
    // model, prompt and response_format. A missing text part stays nullopt, while a missing file
    // part leaves the three file strings empty.
    void record(const httplib::Request& request) {
        Form form;
        form.path = request.path;
        form.contentType = request.get_header_value("Content-Type");
        if (request.has_file("file")) {
            const auto file = request.get_file_value("file");
            form.fileName = file.filename;
            form.fileType = file.content_type;
            form.file = file.content;
        }
        const auto field = [&](const char* name) -> std::optional<std::string> {
            if (!request.has_file(name)) return std::nullopt;
            return request.get_file_value(name).content;
        };
        form.model = field("model");
        form.prompt = field("prompt");
        form.responseFormat = field("response_format");
        // Only the append is locked; the request is parsed before the mutex is taken.
        std::lock_guard lock(mutex_);
        forms_.push_back(std::move(form));
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<Form> forms_;
};

}  // namespace ovrin::testing
