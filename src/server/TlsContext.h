#pragma once

#include <boost/asio/ssl/context.hpp>

#include "server/TlsFiles.h"

namespace ovrin::server {

// A server context of TLS 1.2 or later with the certificate chain and key of `files`, without
// compression or renegotiation. Throws ConfigurationError naming the file that cannot be used,
// or when the key does not belong to the certificate.
boost::asio::ssl::context makeTlsContext(const TlsFiles& files);

}  // namespace ovrin::server
