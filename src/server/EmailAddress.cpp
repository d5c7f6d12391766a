#include "server/EmailAddress.h"

#include <algorithm>

namespace ovrin::server {

namespace {

constexpr std::size_t longestLocalPart = 64;
constexpr std::size_t longestAddress = 254;

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool isLocalPartCharacter(char c) {
    constexpr std::string_view excluded = "<>()[]\\,;:\"@";
    return c > ' ' && c < 0x7F && excluded.find(c) == std::string_view::npos;
}

bool isDomainCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool isWellFormedDomain(std::string_view domain) {
    if (domain.empty() || !std::all_of(domain.begin(), domain.end(), isDomainCharacter)) {
        return false;
    }
    return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string_view::npos &&
        domain.front() != '-' && domain.back() != '-';
}

}  // namespace

std::optional<std::string> normalisedEmail(std::string_view text) {
    while (!text.empty() && isWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos || text.size() > longestAddress) {
        return std::nullopt;
    }
    const std::string_view local = text.substr(0, at);
    std::string domain(text.substr(at + 1));
    std::transform(domain.begin(), domain.end(), domain.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (local.empty() || local.size() > longestLocalPart ||
        !std::all_of(local.begin(), local.end(), isLocalPartCharacter) || !isWellFormedDomain(domain)) {
        return std::nullopt;
    }
    return std::string(local) + "@" + domain;
}

}  // namespace ovrin::server
