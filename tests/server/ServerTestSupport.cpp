/*
 * Support code for the server tests. It offers temporary directories, a Listener run on its own
 * thread in this process, and an httplib wrapper that returns a Reply. ServerProcess forks the
 * real server binary, with standard output piped back for readLine and standard error sent to a
 * file. It reaps the process once and keeps the exit code, so stop, wait and the destructor can be
 * called in any order. writeSelfSignedCertificate uses OpenSSL to make PEM files for the TLS
 * tests.
 */
#include "ServerTestSupport.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace ovrin::server::testing {

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("ovrin-server-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

// The error_code overload keeps the destructor from throwing when removal fails.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Binary mode writes the contents byte for byte. The stream is closed at the end of the statement,
// before the path is returned.
std::filesystem::path TempDir::write(const std::string& name, const std::string& contents) const {
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary) << contents;
    return file;
}

// Members start in declaration order (listener_, served_, thread_), so the thread only starts once
// the listener is built and served_ already holds false.
RunningServer::RunningServer(HttpHandler& service, const std::optional<TlsFiles>& tls, const ConnectionLimits& limits)
    : listener_(ListenAddress{"127.0.0.1", 0}, tls, service, limits), thread_([this] { served_ = listener_.run(); }) {}

RunningServer::~RunningServer() { stopAndWait(); }

// After the first join, joinable() is false, so a later call, including the destructor's, only
// returns served_ again. served_ is read only after the join.
bool RunningServer::stopAndWait() {
    listener_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    return served_;
}

// nlohmann::json::parse throws on a body that is not JSON.
nlohmann::json Reply::json() const { return nlohmann::json::parse(body); }

// nlohmann::json keeps object keys sorted, so the names come out in sorted order.
std::vector<std::string> Reply::properties() const {
    std::vector<std::string> names;
    const nlohmann::json object = json();
    for (const auto& [key, value] : object.items()) {
        names.push_back(key);
    }
    return names;
}

Reply send(httplib::Client& client, const std::string& method, const std::string& path,
           const std::map<std::string, std::string>& headers, const std::string& body) {
    // Without it, a body sent apart from its headers waits out the server's delayed ACK.
    client.set_tcp_nodelay(true);
    httplib::Request request;
    request.method = method;
    request.path = path;
    for (const auto& [name, value] : headers) {
        request.headers.emplace(name, value);
    }
    request.body = body;
    // A caller's own Content-Length is kept as given. Otherwise one is added for any non-empty
    // body.
    if (!body.empty() && !request.has_header("Content-Length")) {
        request.headers.emplace("Content-Length", std::to_string(body.size()));
    }
    const auto result = client.send(request);
    if (!result) {
        // No response, such as a refused connection or a failed TLS handshake, gives the default
        // Reply with status 0.
        return {};
    }
    return Reply{result->status, result->get_header_value("Content-Type"), result->body};
}

Reply getVocabulary(httplib::Client& client, const std::string& token) {
    return send(client, "GET", "/v1/vocabulary",
                {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}});
}

Reply putVocabulary(httplib::Client& client, const std::string& token, const std::string& body,
                    const std::string& contentType) {
    std::map<std::string, std::string> headers{{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
    // An empty contentType sends the request with no Content-Type header at all.
    if (!contentType.empty()) {
        headers.emplace("Content-Type", contentType);
    }
    return send(client, "PUT", "/v1/vocabulary", headers, body);
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys come out sorted ("revision" before "terms"), indented by two spaces.
std::string saveBody(std::int64_t revision, const std::vector<std::string>& terms) {
    return nlohmann::json{{"revision", revision}, {"terms", terms}}.dump(2);
}

ServerProcess::ServerProcess(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment,
                             const std::filesystem::path& stderrFile) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> argumentTexts{OVRIN_SERVER_BINARY};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    // In the child, standard output becomes the pipe's write end. Both original ends are closed so
    // only that copy stays open. Standard error is reopened (truncated) on the file, and the given
    // variables override inherited ones. execv does not search PATH, so the binary path must be
    // complete. Exit code 127 marks a failed exec.
    if (pid_ == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        const FILE* err = freopen(stderrFile.c_str(), "w", stderr);
        (void)err;
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv;
        for (auto& text : argumentTexts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent drops its write end so that read sees end of file once the child closes standard
    // output.
    close(pipeEnds[1]);
    stdout_ = pipeEnds[0];
}

ServerProcess::~ServerProcess() {
    // A process not yet reaped is killed and waited for, so a failing test leaves no server
    // running.
    if (!exitCode_ && pid_ > 0) {
        stop(SIGKILL);
    }
    if (stdout_ >= 0) {
        close(stdout_);
    }
}

// read blocks until bytes come or the pipe ends. A final line without a newline is still returned;
// an empty end gives nothing.
std::optional<std::string> ServerProcess::readLine() {
    while (true) {
        if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        char buffer[256];
        const ssize_t count = read(stdout_, buffer, sizeof buffer);
        if (count <= 0) {
            if (pending_.empty()) {
                return std::nullopt;
            }
            return std::exchange(pending_, {});
        }
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

int ServerProcess::awaitListening() {
    const auto line = readLine();
    std::smatch match;
    static const std::regex listening(R"(listening on 127\.0\.0\.1:([0-9]+))");
    if (!line || !std::regex_match(*line, match, listening)) {
        ADD_FAILURE() << "expected `listening on 127.0.0.1:PORT`, got " << (line ? "\"" + *line + "\"" : "nothing");
        return -1;
    }
    return std::stoi(match[1]);
}

int ServerProcess::stop(int signal) {
    // A process that has already been reaped is not signalled again, since its pid may belong to
    // another process by now.
    if (!exitCode_) {
        kill(pid_, signal);
    }
    return wait();
}

int ServerProcess::wait() {
    if (!exitCode_) {
        int status = 0;
        waitpid(pid_, &status, 0);
        // A normal exit gives its code; death by SIGTERM, for example, gives -15.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    return *exitCode_;
}

TlsFiles writeSelfSignedCertificate(const std::filesystem::path& directory) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject so that self-signed extensions resolve
    // against itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    X509_add_ext(certificate, names, -1);
    X509_EXTENSION_free(names);
    X509_sign(certificate, key, EVP_sha256());

    TlsFiles files{directory / "server.crt", directory / "server.key"};
    FILE* out = std::fopen(files.certificate.c_str(), "w");
    PEM_write_X509(out, certificate);
    std::fclose(out);
    out = std::fopen(files.key.c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return files;
}

}  // namespace ovrin::server::testing
