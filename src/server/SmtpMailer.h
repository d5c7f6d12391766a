#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "server/CodeMailer.h"

namespace ovrin::server {

struct SmtpSettings {
    // smtp://HOST[:PORT] (STARTTLS when the relay offers it) or smtps://HOST[:PORT] (TLS from the start).
    std::string url;
    std::optional<std::string> user;
    std::optional<std::string> password;
    // The envelope sender.
    std::string from;
    std::chrono::seconds connectTimeout{10};
    std::chrono::seconds timeout{30};
};

// Delivery through an SMTP relay, with libcurl. Credentials never cross a network in the clear: to
// a relay other than on loopback, an smtp:// connection that carries a user name must be upgraded
// with STARTTLS, or nothing is sent. Certificates are checked against the system's authorities.
class SmtpMailer final : public CodeMailer {
public:
    // Throws ConfigurationError for a URL that is not smtp:// or smtps:// with a host.
    explicit SmtpMailer(SmtpSettings settings);
    ~SmtpMailer() override;

    void send(const std::string& to, const std::string& message) override;

private:
    SmtpSettings settings_;
    bool requireTls_ = false;
};

}  // namespace ovrin::server
