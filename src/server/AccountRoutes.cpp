/*
 * Maps decoded request paths onto the account endpoints and produces a loggable form of them.
 * accountRouteOf matches the fixed paths exactly, then hands anything longer under sign-ins or
 * sign-ups to attemptRoute, which splits off the attempt id and the action. isAccountPath only
 * decides whether a path falls in this namespace at all, so it also accepts paths that
 * accountRouteOf rejects.
 */
#include "server/AccountRoutes.h"

namespace ovrin::server {

namespace {

constexpr std::string_view signInsPath = "/v1/sign-ins";
constexpr std::string_view signUpsPath = "/v1/sign-ups";
constexpr std::string_view sessionPath = "/v1/session";

bool isUnder(std::string_view path, std::string_view root) {
    // The character after the root must be '/', so "/v1/sessionX" is not under "/v1/session".
    // Equality is tested first, which keeps the index within a path exactly as long as the root.
    return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

// `/{id}/code` or `/{id}/verify` below a collection.
std::optional<AccountRoute> attemptRoute(std::string_view rest, AccountEndpoint code, AccountEndpoint verify) {
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    rest.remove_prefix(1);
    const auto slash = rest.find('/');
    // The id is everything up to the next slash and must be non-empty. "/abc/code" gives id "abc",
    // while "/abc" and "//code" give nothing.
    if (slash == std::string_view::npos || slash == 0) {
        return std::nullopt;
    }
    const std::string_view id = rest.substr(0, slash);
    const std::string_view action = rest.substr(slash + 1);
    // The action must match exactly, so "/abc/code/extra" is rejected.
    if (action == "code") {
        return AccountRoute{code, std::string(id)};
    }
    if (action == "verify") {
        return AccountRoute{verify, std::string(id)};
    }
    return std::nullopt;
}

}  // namespace

std::string loggablePath(std::string_view path) {
    for (const std::string_view root : {signInsPath, signUpsPath}) {
        // At least one character must follow the root's slash. "/v1/sign-ins/abc/verify" becomes
        // "/v1/sign-ins/{id}/verify" and "/v1/sign-ins/abc" becomes "/v1/sign-ins/{id}".
        // "/v1/sign-ins/" and session paths are returned unchanged.
        if (path.starts_with(root) && path.size() > root.size() + 1 && path[root.size()] == '/') {
            const std::string_view rest = path.substr(root.size() + 1);
            const auto slash = rest.find('/');
            return std::string(root) + "/{id}" + std::string(slash == std::string_view::npos ? "" : rest.substr(slash));
        }
    }
    return std::string(path);
}

bool isAccountPath(std::string_view path) {
    return isUnder(path, signInsPath) || isUnder(path, signUpsPath) || isUnder(path, sessionPath);
}

std::optional<AccountRoute> accountRouteOf(std::string_view path) {
    if (path == signInsPath) {
        return AccountRoute{AccountEndpoint::signIns, {}};
    }
    if (path == signUpsPath) {
        return AccountRoute{AccountEndpoint::signUps, {}};
    }
    if (path == sessionPath) {
        return AccountRoute{AccountEndpoint::session, {}};
    }
    if (path == "/v1/session/tokens") {
        return AccountRoute{AccountEndpoint::sessionTokens, {}};
    }
    // Reached only by longer paths. attemptRoute still requires a '/' next, so
    // "/v1/sign-insX/a/code" gives nothing.
    if (path.starts_with(signInsPath)) {
        return attemptRoute(path.substr(signInsPath.size()), AccountEndpoint::signInCode,
                            AccountEndpoint::signInVerify);
    }
    if (path.starts_with(signUpsPath)) {
        return attemptRoute(path.substr(signUpsPath.size()), AccountEndpoint::signUpCode,
                            AccountEndpoint::signUpVerify);
    }
    return std::nullopt;
}

}  // namespace ovrin::server
