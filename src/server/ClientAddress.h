#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovrin::server {

// The address a request came from, for per-client limits. Behind a load balancer every
// request arrives from the balancer, so its own peer address would put all clients under one
// limit; a balancer listed in `trustedProxies` names the real client in the last
// X-Forwarded-For entry it appended. Entries before that one were written by the client and are
// ignored, as is a header from any peer not listed (a client could claim any address). A last
// entry that is not an IP address leaves the peer's address.
std::string clientAddress(std::string_view peer, const std::vector<std::string_view>& forwardedFor,
                          const std::vector<std::string>& trustedProxies);

}  // namespace ovrin::server
