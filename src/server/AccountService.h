#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "server/AccountRoutes.h"
#include "server/AccountStore.h"
#include "server/CodeMailer.h"
#include "server/HttpHandler.h"

namespace ovrin::server {

struct AccountOptions {
    // The sender of the code messages.
    std::string mailFrom = "ovrin@localhost";
    std::chrono::seconds codeValidity{600};
    int maximumFailures = 5;
    // An attempt is forgotten this long after it started, whatever its codes.
    std::chrono::seconds attemptLifetime{3600};
    // Codes mailed to one address within a window.
    int codesPerAddress = 5;
    std::chrono::seconds codeWindow{600};
    // Sign-in and sign-up requests from one client address within a window.
    int requestsPerClient = 30;
    std::chrono::seconds clientWindow{600};
    std::chrono::seconds tokenLifetime{300};
    // A session nobody asked a token of for this long lapses.
    std::chrono::seconds sessionIdleLifetime{std::chrono::hours(24 * 30)};
    std::function<SystemTime()> clock = [] { return std::chrono::system_clock::now(); };
};

// Accounts opened with an emailed code: sign-in and sign-up attempts, their codes and
// verification, sessions and the short-lived tokens that open the vocabulary. Knows nothing of
// connections: the vocabulary service routes the account paths here.
class AccountService {
public:
    using Log = std::function<void(std::string_view)>;

    // The store and the mailer must outlive the service.
    AccountService(AccountStore& store, CodeMailer& mailer, AccountOptions options, Log log);

    // Method and media type judged from the header; nothing when the request is to be answered.
    std::optional<HttpResponse> answerHeader(const AccountRoute& route, const HttpRequestHeader& header) const;
    HttpResponse answer(const AccountRoute& route, const HttpRequest& request, std::string_view client);
    // The requests that mail a code.
    static bool sendsMail(const AccountRoute& route);

    // The account of a live session token; nothing for another credential. Throws
    // StoreUnavailable.
    std::optional<std::string> accountOfToken(std::string_view token);

private:
    static std::variant<std::string, HttpResponse> requestedAddress(const HttpRequest& request);
    HttpResponse startSignIn(const HttpRequest& request);
    HttpResponse startSignUp(const HttpRequest& request);
    HttpResponse sendCode(AttemptKind kind, const std::string& attemptId);
    HttpResponse verify(AttemptKind kind, const std::string& attemptId, const HttpRequest& request);
    HttpResponse issueToken(std::string_view secret);
    HttpResponse showSession(std::string_view secret);
    HttpResponse signOut(std::string_view secret);

    // Nothing when the use is within the limit; else the 429 to answer.
    std::optional<HttpResponse> overLimit(std::string_view kind, std::string_view who, int limit,
                                          std::chrono::seconds window);
    // Mails a new code for the attempt; nothing when it went, else the 503 to answer.
    std::optional<HttpResponse> mailNewCode(const std::string& attemptId, const std::string& email);

    AccountStore& store_;
    CodeMailer& mailer_;
    AccountOptions options_;
    Log log_;
};

}  // namespace ovrin::server
