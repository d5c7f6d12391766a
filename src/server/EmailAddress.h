#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin::server {

// The form an address is kept and compared in: surrounding white space removed and the domain in
// lower case (the local part is the mailbox owner's to interpret, so it keeps its case; accounts
// are still matched regardless of case). Nothing for text that is not a plain ASCII address
// `local@domain`: without one `@`, with white space, control characters, or the characters
// that would let it escape a mail header or SMTP command (`<>()[]\,;:"`), over 64 bytes of local
// part or 254 in all, or with a domain that is not dot-separated letters, digits and hyphens.
std::optional<std::string> normalisedEmail(std::string_view text);

}  // namespace ovrin::server
