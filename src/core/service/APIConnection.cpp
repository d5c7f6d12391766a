/*
 * Checks a base URL and token against each rule in turn and throws the same DictationFailure at
 * the first one broken. A session, and with it the bearer header, is built only after every check
 * has passed.
 */
#include "core/service/APIConnection.h"

#include "core/common/DictationFailure.h"
#include "core/text/Unicode.h"

#include <algorithm>

namespace ovrin::APIConnection {

namespace {

[[noreturn]] void refuse() { throw DictationFailure::message(std::string(invalidEndpointMessage)); }

bool isPlainHttpHost(std::string_view host) {
    return std::find(plainHttpHosts.begin(), plainHttpHosts.end(), host) != plainHttpHosts.end();
}

}  // namespace

void validate(const Url& baseURL, std::string_view token) {
    const auto& host = baseURL.host();
    if (!host || host->empty()) refuse();

    const bool secure = baseURL.scheme() == "https";
    const bool localPlain = baseURL.scheme() == "http" && isPlainHttpHost(*host);
    if (!secure && !localPlain) refuse();

    if (baseURL.user() || baseURL.password() || baseURL.query() || baseURL.fragment()) refuse();

    // Trimming only decides whether the token is blank; the token put into the header is not
    // trimmed.
    if (unicode::trimmed(token).empty()) refuse();

    // Controls include line breaks: a token with a trailing newline would end the header early.
    const auto points = unicode::codePoints(token);
    if (std::any_of(points.begin(), points.end(), unicode::isControlOrFormat)) refuse();
}

HttpSession session(const Url& baseURL, const std::string& token, async::Duration resourceTimeout,
                    HttpTransport& transport) {
    validate(baseURL, token);
    // The header value is the token exactly as passed, which the control-character check above
    // keeps on a single header line.
    HttpHeaders headers{{"Authorization", "Bearer " + token}};
    return HttpSession(transport, std::move(headers), requestTimeout, resourceTimeout);
}

}  // namespace ovrin::APIConnection
