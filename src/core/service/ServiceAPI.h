#pragma once

#include "core/async/Task.h"
#include "core/service/HttpSession.h"
#include "core/service/HttpTransport.h"
#include "core/service/Url.h"
#include "core/service/Vocabulary.h"

#include <string>
#include <variant>

// The typed client of the vocabulary service: each operation returns one case per documented
// status, or Undocumented with the status code. Transport failures (HttpError, cancellation)
// and decoding failures (DecodingError) are thrown, never turned into outcomes: a documented
// status whose body is not "application/json" or does not match its schema is a DecodingError.
namespace ovrin::ServiceAPI {

// Error bodies. Their messages are for people reading logs, never shown to the user.
struct Unauthorized {  // "code": "unauthorized"
    std::string message;
    friend bool operator==(const Unauthorized&, const Unauthorized&) = default;
};
struct Unavailable {  // "code": "unavailable"
    std::string message;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
};
struct VocabularyConflict {  // "code": "vocabulary_conflict"
    std::string message;
    friend bool operator==(const VocabularyConflict&, const VocabularyConflict&) = default;
};
// Always "status": "ok", "service": "ovrin-api".
struct Health {
    friend bool operator==(const Health&, const Health&) = default;
};

// 200 with its body.
template <typename Body>
struct Ok {
    Body body;
    friend bool operator==(const Ok&, const Ok&) = default;
};

// A status the operation does not document (a redirect, a 500...); its body is not read.
struct Undocumented {
    int status = 0;
    friend bool operator==(const Undocumented&, const Undocumented&) = default;
};

using GetVocabularyOutcome = std::variant<Ok<Vocabulary>, Unauthorized, Unavailable, Undocumented>;
using SaveVocabularyOutcome = std::variant<Ok<Vocabulary>, Unauthorized, VocabularyConflict, Unavailable, Undocumented>;
using GetHealthOutcome = std::variant<Ok<Health>, Undocumented>;

inline constexpr const char* vocabularyPath = "/v1/vocabulary";
inline constexpr const char* healthPath = "/health";

// The response decoders, on their own so they can be checked against every kind of response.
GetVocabularyOutcome decodeGetVocabulary(const HttpResponse& response);
SaveVocabularyOutcome decodeSaveVocabulary(const HttpResponse& response);
GetHealthOutcome decodeGetHealth(const HttpResponse& response);

// The requests, likewise: the operation's path under the base URL's own path, "Accept:
// application/json", and for a save the body without "accessExpiresAt".
HttpRequest getVocabularyRequest(const Url& baseURL);
HttpRequest saveVocabularyRequest(const Url& baseURL, const Vocabulary& vocabulary);
HttpRequest getHealthRequest(const Url& baseURL);

// The operations over a session made by APIConnection. The session must outlive the calls.
class Client {
public:
    Client(HttpSession& session, Url baseURL) : session_(&session), baseURL_(std::move(baseURL)) {}

    async::Task<GetVocabularyOutcome> getVocabulary();
    async::Task<SaveVocabularyOutcome> saveVocabulary(Vocabulary vocabulary);
    async::Task<GetHealthOutcome> getHealth();

private:
    HttpSession* session_;
    Url baseURL_;
};

}  // namespace ovrin::ServiceAPI
