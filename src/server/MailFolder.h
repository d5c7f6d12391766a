#pragma once

#include <filesystem>

#include "server/CodeMailer.h"

namespace ovrin::server {

// Delivery for a self-hoster without mail: each message becomes one file in a folder, readable by
// its owner only, written whole under a temporary name and then renamed, so whatever picks the
// files up never sees half a message.
class MailFolder final : public CodeMailer {
public:
    // Creates the folder (mode 0700) when missing; throws ConfigurationError when it cannot.
    explicit MailFolder(std::filesystem::path folder);

    void send(const std::string& to, const std::string& message) override;

private:
    std::filesystem::path folder_;
};

}  // namespace ovrin::server
