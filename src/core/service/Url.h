#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovrin {

// A URL reference split into the components of RFC 3986, exactly as written: nothing is
// decoded, lower-cased or normalised, because the service connection judges the text the user
// configured (an upper-case scheme or host is not the same as its lower-case spelling there).
// A component that is present but empty ("https://host/?") is kept apart from one that is absent.
// It parses; it does not decide what is acceptable: that is APIConnection's job.
class Url {
public:
    // Nothing when the text is not a URI reference: characters outside RFC 3986 (spaces,
    // non-ASCII, a stray "%"), a malformed authority or a port beyond 65535.
    static std::optional<Url> parse(std::string_view text);

    const std::string& text() const noexcept { return text_; }
    // Empty for a relative reference.
    const std::string& scheme() const noexcept { return scheme_; }
    const std::optional<std::string>& user() const noexcept { return user_; }
    const std::optional<std::string>& password() const noexcept { return password_; }
    // The host as written, an IPv6 literal with its brackets; nothing without an authority.
    const std::optional<std::string>& host() const noexcept { return host_; }
    const std::optional<std::uint16_t>& port() const noexcept { return port_; }
    const std::string& path() const noexcept { return path_; }
    const std::optional<std::string>& query() const noexcept { return query_; }
    const std::optional<std::string>& fragment() const noexcept { return fragment_; }

    // The address of an operation: scheme, authority and this URL's own path with `operationPath`
    // ("/v1/vocabulary") appended. A trailing "/" of the own path is dropped first so that
    // "https://host/api/" and "https://host/api" reach the same place. Query and fragment are
    // not carried over.
    std::string appendingPath(std::string_view operationPath) const;

    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

private:
    Url() = default;

    std::string text_;
    std::string scheme_;
    std::optional<std::string> authority_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace ovrin
