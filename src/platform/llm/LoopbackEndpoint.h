#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin::platform {

// Where a local model server listens, reduced to what cannot leave this machine: a numeric
// loopback address (never a name that a resolver or hosts file could send elsewhere), a port and
// an optional path prefix.
struct LoopbackEndpoint {
    std::string host;  // "127.x.y.z" or "::1"
    int port = 80;
    std::string basePath;  // "" or "/prefix", without a trailing slash or a final "/v1"

    // Accepts "http://" addresses on 127.0.0.0/8, [::1] or localhost (taken as 127.0.0.1), with an
    // optional port and path; a path ending in "/v1" means the same server, as OpenAI clients
    // are often configured that way. Anything else, including user info, queries and https
    // (pointless on loopback), gives nothing.
    static std::optional<LoopbackEndpoint> parse(std::string_view url);

    std::string path(std::string_view endpoint) const { return basePath + std::string(endpoint); }

    friend bool operator==(const LoopbackEndpoint&, const LoopbackEndpoint&) = default;
};

}  // namespace ovrin::platform
