#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "server/Listener.h"
#include "server/VocabularyService.h"

namespace ovrin::server::testing {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& contents) const;

private:
    std::filesystem::path path_;
};

// A service served in this process on a free loopback port, until destroyed.
class RunningServer {
public:
    explicit RunningServer(HttpHandler& service, const std::optional<TlsFiles>& tls = std::nullopt,
                           const ConnectionLimits& limits = {});
    ~RunningServer();

    int port() const { return listener_.port(); }
    Listener& listener() { return listener_; }
    // Stops and waits until run() has returned; returns what it returned.
    bool stopAndWait();

private:
    Listener listener_;
    bool served_ = false;
    std::thread thread_;
};

// What came back from one request, ready to compare.
struct Reply {
    int status = 0;  // 0 when no response came
    std::string contentType;
    std::string body;

    nlohmann::json json() const;
    // The set of property names of the object body.
    std::vector<std::string> properties() const;
};

Reply send(httplib::Client& client, const std::string& method, const std::string& path,
           const std::map<std::string, std::string>& headers = {}, const std::string& body = {});
Reply getVocabulary(httplib::Client& client, const std::string& token);
Reply putVocabulary(httplib::Client& client, const std::string& token, const std::string& body,
                    const std::string& contentType = "application/json; charset=utf-8");
// A whole file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);

// The body the desktop client sends: sorted keys, indented.
std::string saveBody(std::int64_t revision, const std::vector<std::string>& terms);

// The real ovrin-server program, started with the given arguments and extra environment.
// Standard output is read line by line; standard error goes to a file.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                  const std::filesystem::path& stderrFile);
    ~ServerProcess();

    // The next line of standard output, or nothing at its end.
    std::optional<std::string> readLine();
    // Reads `listening on HOST:PORT` and returns the port; fails the test otherwise.
    int awaitListening();
    // Sends the signal and waits; returns the exit code, or -signal if the process died of one.
    int stop(int signal);
    int wait();

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string pending_;
    std::optional<int> exitCode_;
};

// A self-signed certificate for 127.0.0.1 and localhost with its key, written as PEM files.
TlsFiles writeSelfSignedCertificate(const std::filesystem::path& directory);

}  // namespace ovrin::server::testing
