/*
 * Reads and rewrites an account's vocabulary through the service, turning each response outcome
 * into a value or a thrown failure. `request` opens a session, runs one read or save through
 * `call`, and takes the session down before handing back the result or the failure. `edit` and
 * `learn` work only through a request function. Each loads the current list, computes the new one,
 * and skips the write when nothing changed. Otherwise it saves against the loaded revision,
 * starting again from a fresh load when the save throws VocabularyUpdateError, for up to
 * maximumAttempts tries. Cancellation is checked between the steps.
 */
#include "core/vocabulary/VocabularyClient.h"

#include "core/async/Result.h"
#include "core/common/DictationFailure.h"
#include "core/service/APIConnection.h"
#include "core/service/ServiceAPI.h"
#include "core/text/Unicode.h"
#include "core/vocabulary/VocabularyUpdateError.h"

namespace ovrin::VocabularyClient {

namespace {

using namespace ServiceAPI;

// Throws a DictationFailure with the given text, so callers treat it as never returning.
[[noreturn]] void fail(std::string_view message) { throw DictationFailure::message(std::string(message)); }

Vocabulary loaded(GetVocabularyOutcome outcome) {
    if (auto* ok = std::get_if<Ok<Vocabulary>>(&outcome)) return std::move(ok->body);
    if (std::holds_alternative<Unauthorized>(outcome)) fail(sessionExpiredMessage);
    fail(loadFailedMessage);  // 503 and every undocumented status
}

Vocabulary saved(SaveVocabularyOutcome outcome) {
    if (auto* ok = std::get_if<Ok<Vocabulary>>(&outcome)) return std::move(ok->body);
    if (std::holds_alternative<Unauthorized>(outcome)) fail(sessionExpiredMessage);
    // A conflict gets its own error type so that `edit` and `learn` can catch it and retry.
    if (std::holds_alternative<VocabularyConflict>(outcome)) throw VocabularyUpdateError::conflict();
    fail(saveFailedMessage);
}

// A list to save selects the save request; no list selects a plain read.
async::Task<Vocabulary> call(Client& client, std::optional<Vocabulary> saving) {
    if (saving) {
        auto outcome = co_await client.saveVocabulary(std::move(*saving));
        co_return saved(std::move(outcome));
    }
    auto outcome = co_await client.getVocabulary();
    co_return loaded(std::move(outcome));
}

async::Task<Vocabulary> load(const RequestFunction& requestFunction) {
    auto pending = requestFunction(std::nullopt);
    co_return co_await std::move(pending);
}

async::Task<Vocabulary> save(const RequestFunction& requestFunction, std::vector<std::string> terms,
                             std::int64_t revision) {
    // accessExpiresAt stays behind: it is the service's to give, never the client's to send.
    std::optional<Vocabulary> list = Vocabulary{std::move(terms), revision, std::nullopt};
    auto pending = requestFunction(std::move(list));
    co_return co_await std::move(pending);
}

}  // namespace

async::Task<Vocabulary> request(HttpTransport& transport, Url baseURL, std::string token,
                                std::optional<Vocabulary> saving) {
    // Each request gets its own session, which is invalidated below on both success and failure.
    auto session = APIConnection::session(baseURL, token, resourceTimeout, transport);
    Client client(session, baseURL);
    std::optional<async::Result<Vocabulary>> outcome;
    try {
        auto result = co_await call(client, std::move(saving));
        outcome.emplace(async::Result<Vocabulary>::success(std::move(result)));
    } catch (...) {
        outcome.emplace(async::Result<Vocabulary>::failure(std::current_exception()));
    }
    session.invalidate();
    co_return std::move(*outcome).get();
}

async::Task<Vocabulary> edit(VocabularyEdit change, RequestFunction requestFunction) {
    auto& task = co_await async::thisTask();
    for (int attempt = 1;; ++attempt) {
        task.throwIfCancelled();
        auto current = co_await load(requestFunction);
        auto terms = change.applying(current.terms);
        // When nothing changed, the loaded list is returned and no save is sent.
        if (VocabularyEdit::sameTerms(terms, current.terms)) co_return current;
        task.throwIfCancelled();
        try {
            auto stored = co_await save(requestFunction, std::move(terms), current.revision);
            co_return stored;
        } catch (const VocabularyUpdateError&) {
            // A conflict on the last attempt propagates. Earlier conflicts loop back to a fresh
            // load with its new revision. Other errors propagate at once.
            if (attempt == maximumAttempts) throw;
        }
        task.throwIfCancelled();
    }
}

async::Task<void> learn(std::string term, RequestFunction requestFunction) {
    // An empty term, or one longer than maximumTermLength in UTF-16 units, is dropped without any
    // request.
    if (term.empty() || unicode::utf16Length(term) > VocabularyEdit::maximumTermLength) co_return;
    auto& task = co_await async::thisTask();
    for (int attempt = 1;; ++attempt) {
        task.throwIfCancelled();
        auto current = co_await load(requestFunction);
        task.throwIfCancelled();
        auto terms = VocabularyEdit::mergingLearned(term, current.terms);
        if (VocabularyEdit::sameTerms(terms, current.terms)) co_return;
        try {
            co_await save(requestFunction, std::move(terms), current.revision);
            co_return;
        } catch (const VocabularyUpdateError&) {
            if (attempt == maximumAttempts) throw;
        }
        task.throwIfCancelled();
    }
}

}  // namespace ovrin::VocabularyClient
