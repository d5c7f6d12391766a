/*
 * Builds the TLS server context from a certificate-chain file and a key file, throwing
 * ConfigurationError at the first step OpenSSL rejects.
 */
#include "server/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "server/ConfigurationError.h"

namespace ovrin::server {

namespace {

// Takes the earliest entry in OpenSSL's error queue, then empties the queue so that later failures
// are not described by stale entries. The text is cut to fit the 256-byte buffer.
std::string openSslError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "unknown error";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace

boost::asio::ssl::context makeTlsContext(const TlsFiles& files) {
    boost::asio::ssl::context context(boost::asio::ssl::context::tls_server);
    SSL_CTX* native = context.native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // The chain is loaded before the key because SSL_CTX_check_private_key compares the key with
    // the certificate loaded here.
    if (SSL_CTX_use_certificate_chain_file(native, files.certificate.c_str()) != 1) {
        throw ConfigurationError("cannot use the certificate " + files.certificate.string() + ": " + openSslError());
    }
    if (SSL_CTX_use_PrivateKey_file(native, files.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw ConfigurationError("cannot use the key " + files.key.string() + ": " + openSslError());
    }
    if (SSL_CTX_check_private_key(native) != 1) {
        throw ConfigurationError("the key " + files.key.string() + " does not belong to the certificate " +
                                 files.certificate.string());
    }
    return context;
}

}  // namespace ovrin::server
