#pragma once

#include "core/async/Executor.h"
#include "core/async/Task.h"
#include "core/service/HttpTransport.h"
#include "core/service/Url.h"
#include "core/service/Vocabulary.h"
#include "core/vocabulary/VocabularyEdit.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Loads and saves the account's vocabulary. `request` is one call over a fresh connection;
// `edit` and `learn` are read-modify-write loops that apply their change to the list just
// loaded and, when someone else saved first, load again and re-apply it (three attempts in all).
// Stateless: nothing is kept between calls.
namespace ovrin::VocabularyClient {

inline constexpr std::string_view sessionExpiredMessage = "Your session expired. Sign in again.";
inline constexpr std::string_view loadFailedMessage = "Couldn’t load vocabulary. Please try again.";
inline constexpr std::string_view saveFailedMessage =
    "Couldn’t save vocabulary. Use up to 50 terms, each no longer than 80 characters.";

inline constexpr async::Duration resourceTimeout = async::seconds(20);
inline constexpr int maximumAttempts = 3;

// Nothing: load. A list: save it (its terms and revision). Returns the list the service now has.
// Callers make it from `request` with their own base URL and credential, and may add checks.
using RequestFunction = std::function<async::Task<Vocabulary>(std::optional<Vocabulary> saving)>;

// One load (`saving` empty) or save over a connection made for this call alone and invalidated
// when it ends. Failures: DictationFailure (invalid endpoint or token, session expired, the load
// or save message for 503 and any undocumented status), VocabularyUpdateError on a 409,
// HttpError and DecodingError as they come, the cancellation error. `transport` must outlive
// the call.
async::Task<Vocabulary> request(HttpTransport& transport, Url baseURL, std::string token,
                                std::optional<Vocabulary> saving);

// Applies the user's edit to the freshly loaded list and saves it with the loaded revision.
// Returns the list now current: the saved one, or the loaded one when the edit changes nothing
// (then nothing is saved). A rule refusal (DictationFailure) ends it without saving, also when
// it appears only on a reloaded list; a third conflict in a row fails with
// VocabularyUpdateError. Cancellation is checked before every load and save.
async::Task<Vocabulary> edit(VocabularyEdit change, RequestFunction requestFunction);

// Merges a term learned from a correction into the freshly loaded list and saves it when that
// changes anything. A term that is empty or longer than the limit makes no request at all.
async::Task<void> learn(std::string term, RequestFunction requestFunction);

}  // namespace ovrin::VocabularyClient
