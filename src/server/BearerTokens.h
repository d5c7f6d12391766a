#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::server {

// Which account each bearer token opens. Read from a file of `TOKEN ACCOUNT` lines; blank
// lines and lines starting with '#' are skipped. Only digests of the tokens are kept, and a
// lookup compares the presented token's digest with every entry in constant time, so neither
// the time taken nor the memory kept tells anything about a token.
class BearerTokens {
public:
    // Throws ConfigurationError naming `origin` and the line for a malformed file: a line
    // without exactly two fields, a token or account with characters outside printable
    // ASCII, a token listed twice, or no token at all.
    static BearerTokens parse(std::string_view text, std::string_view origin);
    static BearerTokens load(const std::filesystem::path& file);

    // The account of a token, or nothing for a token that is not listed.
    std::optional<std::string> accountFor(std::string_view token) const;

    std::size_t size() const noexcept { return entries_.size(); }

private:
    using Digest = std::array<unsigned char, 32>;
    struct Entry {
        Digest digest;
        std::string account;
    };

    static Digest digestOf(std::string_view token);

    std::vector<Entry> entries_;
};

// The credential of an `Authorization` header value of the Bearer scheme (the scheme name in
// any case, then one or more spaces, then a token of printable ASCII); nothing when the value
// is missing, of another scheme or malformed.
std::optional<std::string_view> bearerCredential(std::string_view authorization);

}  // namespace ovrin::server
