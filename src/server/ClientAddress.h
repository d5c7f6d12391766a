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

// What counts as one client for per-client limits: an IPv4 address (also when it comes as an
// IPv4-mapped IPv6 one), or the /64 an IPv6 address belongs to, since a single host is handed a
// whole /64 and may use any address in it ("2001:db8:1:2::/64"). Text that is no address stays
// as it is.
std::string clientGroup(std::string_view address);

}  // namespace ovrin::server
