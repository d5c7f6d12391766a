#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ovrin::server {

// What is kept of a secret: its SHA-256 digest. Attempt ids, session secrets, tokens and codes
// are stored only this way, so a copy of the database opens nothing.
using Digest = std::array<unsigned char, 32>;

Digest sha256(std::string_view text);

// `bytes` bytes from OpenSSL's generator, in lower-case hex. Throws std::runtime_error when the
// generator fails.
std::string randomHex(std::size_t bytes);

// Six decimal digits, each of the million codes equally likely.
std::string randomCode();

// The digest a code is kept as: bound to its attempt, whose id is itself kept only as a digest,
// so the million possible codes cannot be tried against a stolen database.
Digest codeDigest(std::string_view attemptId, std::string_view code);

}  // namespace ovrin::server
