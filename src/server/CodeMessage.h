#pragma once

#include <chrono>
#include <string>

namespace ovrin::server {

// The RFC 5322 message (CRLF line ends) that carries a sign-in code. The addresses must already
// be plain ones (normalisedEmail), so nothing in them can open another header line.
std::string codeMessage(const std::string& from, const std::string& to, const std::string& code,
                        std::chrono::minutes validity, std::chrono::system_clock::time_point date,
                        const std::string& messageIdentifier);

}  // namespace ovrin::server
