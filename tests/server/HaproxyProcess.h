#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ovrin::server::testing {

// HAProxy in front of ovrin-server instances on loopback, with the repository's configuration
// (deploy/haproxy.cfg) made local: the same defaults and checks, bound to a free loopback port,
// the instances at the given ports, no TLS, no syslog, in the foreground.
class HaproxyProcess {
public:
    HaproxyProcess(const std::filesystem::path& folder, const std::vector<int>& instancePorts);
    ~HaproxyProcess();
    HaproxyProcess(const HaproxyProcess&) = delete;
    HaproxyProcess& operator=(const HaproxyProcess&) = delete;

    // Where clients connect; -1 when HAProxy did not start or did not become ready.
    int port() const { return port_; }

    // The repository's configuration rewritten for a test (exposed for its own test).
    static std::string localConfiguration(const std::string& deployed, int port, const std::vector<int>& instancePorts);

private:
    pid_t pid_ = -1;
    int port_ = -1;
};

}  // namespace ovrin::server::testing
