#pragma once

#include <stdexcept>
#include <string>

namespace ovrin::server {

// A message could not be handed on for delivery. The text says why, never with the message.
class MailFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Hands a finished message (codeMessage) on for delivery to one address. Called from several
// threads at once; may take as long as the relay does, so callers run it off the network threads.
class CodeMailer {
public:
    virtual ~CodeMailer() = default;
    // Throws MailFailure when the message was not accepted.
    virtual void send(const std::string& to, const std::string& message) = 0;
};

}  // namespace ovrin::server
