#include "server/DatabaseUrl.h"

#include <algorithm>

namespace ovrin::server {

bool isPostgresUrl(std::string_view url) { return url.starts_with("postgresql://") || url.starts_with("postgres://"); }

std::string withoutPassword(std::string_view url) {
    std::string shown(url);
    const auto scheme = shown.find("://");
    if (scheme == std::string::npos) {
        return shown;
    }
    // The user part ends at the last '@' before the parameters. A path with an '@' in it makes
    // more than the password hidden, which is the side to err on: a password with an unescaped
    // '/' or '@' stays hidden too.
    const auto authorityStart = scheme + 3;
    const auto parametersStart = std::min(shown.find('?', authorityStart), shown.size());
    const auto at = shown.rfind('@', parametersStart);
    if (at != std::string::npos && at >= authorityStart) {
        const auto colon = shown.find(':', authorityStart);
        if (colon != std::string::npos && colon < at) {
            shown.replace(colon + 1, at - colon - 1, "***");
        }
    }
    const auto parameters = shown.find('?');
    for (auto position = parameters; position != std::string::npos && position < shown.size();) {
        const auto start = position + 1;
        const auto end = std::min(shown.find('&', start), shown.size());
        if (shown.compare(start, 9, "password=") == 0) {
            shown.replace(start + 9, end - start - 9, "***");
        }
        position = shown.find('&', start);
    }
    return shown;
}

}  // namespace ovrin::server
