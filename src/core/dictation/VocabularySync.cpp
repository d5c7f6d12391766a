/*
 * Keeps the account's vocabulary cache fresh and saves terms learned from corrections, each
 * background step bound to the account state it started under. refresh spawns refreshTask, which
 * obtains a token, loads the list and stores it only if identity, learning generation and refresh
 * id still match; learn queues a term and spawns saveLearnedTerms, which drains the queue one term
 * at a time through guardedRequest. Both tasks hold a weak pointer and release their own handle
 * unless a newer task took it. reset cancels both and issues a new generation, so late answers are
 * discarded.
 */
#include "core/dictation/VocabularySync.h"

#include "core/common/CancellationError.h"
#include "core/dictation/DictationTexts.h"
#include "core/vocabulary/VocabularyClient.h"

#include <algorithm>

namespace ovrin {

using Field = DictationField;

VocabularySync::VocabularySync(const DictationDependencies& dependencies, const ControllerSettings& settings,
                               IdentifierSource& identifiers, FieldWriter fields)
    : dependencies_(dependencies), settings_(settings), identifiers_(identifiers), fields_(fields),
      log_(dependencies.log ? Logger(*dependencies.log, std::string(dictationLogSubsystem), std::string(logCategory))
                            : Logger()),
      refreshID_(identifiers.fresh()), learningGeneration_(identifiers.fresh()) {}

VocabularySync::~VocabularySync() {
    // Both tasks hold only weak pointers, so a step still running after this finds the object gone
    // and stores nothing.
    refresh_.cancel();
    save_.cancel();
}

bool VocabularySync::serves(const std::string& identity) const {
    return cache_.isAvailable(identity, executor().wallNow());
}

VocabularySync::AccountWork VocabularySync::currentWork() const {
    return AccountWork{learningGeneration_, settings_.vocabularyIdentity(), settings_.accountID, settings_.baseURL,
                       settings_.token};
}

// Cancelling alone leaves the handle set; replacing it with an empty one through the field writer
// clears it as well.
void VocabularySync::cancelHandle(Field field, async::TaskHandle<void>& handle) {
    handle.cancel();
    fields_.replace(field, handle, async::TaskHandle<void>());
}

void VocabularySync::noteRecordingWithoutTerms() {
    // An existing notice, such as the could-not-sync one, is left in place.
    if (notice_) return;
    fields_.assign(Field::vocabularyNotice, notice_, std::optional<std::string>(DictationTexts::vocabularySyncing));
}

void VocabularySync::refresh(bool force) {
    if (!dependencies_.refreshesVocabulary || settings_.credential().empty()) return;
    if (force) {
        cancelHandle(Field::vocabularyRefresh, refresh_);
    } else if (refresh_ || executor().now() < nextRefresh_) {
        return;
    }
    const Identifier refreshID = identifiers_.fresh();
    // The new refresh id is stored before the task is spawned, so an older refresh still in flight
    // stops matching at once, and the next time is set now so a failing service is asked at most
    // once per interval by non-forced calls.
    fields_.assign(Field::vocabularyRefreshID, refreshID_, refreshID);
    auto work = currentWork();
    fields_.assign(Field::nextVocabularyRefresh, nextRefresh_, executor().now() + refreshInterval);
    fields_.replace(Field::vocabularyRefresh, refresh_,
                    async::spawn(executor(), refreshTask(weakSelf(), refreshID, std::move(work))));
}

async::Task<std::string> VocabularySync::obtainToken(std::weak_ptr<VocabularySync> weak, std::string fallback) {
    AccountLink::TokenProvider provider;
    // Without a provider the token captured in the work is used as it is.
    if (auto self = weak.lock()) provider = self->settings_.tokenProvider;
    if (!provider) co_return fallback;
    auto pending = provider();
    co_return co_await std::move(pending);
}

async::Task<void> VocabularySync::refreshTask(std::weak_ptr<VocabularySync> weak, Identifier refreshID,
                                              AccountWork work) {
    auto& task = co_await async::thisTask();
    const auto stillCurrent = [&](const VocabularySync& sync) {
        return sync.settings_.vocabularyIdentity() == work.identity && sync.learningGeneration_ == work.generation &&
            sync.refreshID_ == refreshID;
    };

    const auto serviceURL = Url::parse(work.baseURL);
    if (serviceURL && !weak.expired()) {
        std::optional<Vocabulary> loaded;
        std::exception_ptr failure;
        try {
            auto obtaining = obtainToken(weak, work.token);
            auto token = co_await std::move(obtaining);
            task.throwIfCancelled();
            std::shared_ptr<VocabularyRequesting> requests;
            // A refresh overtaken before its request sends nothing and leaves both loaded and
            // failure empty, so the block below changes nothing.
            if (auto self = weak.lock(); self && stillCurrent(*self)) requests = self->dependencies_.vocabulary;
            if (requests) {
                auto loading = requests->request(*serviceURL, token, std::nullopt);
                loaded = co_await std::move(loading);
            }
        } catch (...) {
            failure = std::current_exception();
        }

        auto self = weak.lock();
        if (self && stillCurrent(*self) && !task.isCancelled()) {
            if (loaded) {
                self->fields_.replace(Field::vocabularyCache, self->cache_,
                                      CloudVocabularyCache(*loaded, work.identity, self->executor().wallNow()));
                // Recognition learns new terms now rather than while the next dictation waits;
                // the terms play no part in it with cleanup off.
                if (self->dependencies_.prepareSpeech)
                    self->dependencies_.prepareSpeech(self->settings_.cleanupEnabled ? loaded->terms
                                                                                     : std::vector<std::string>{});
                self->fields_.assign(Field::vocabularyNotice, self->notice_, std::optional<std::string>());
            } else if (failure && !isCancellation(failure)) {
                // The cache stays as it was: an older list for this account is still better than none.
                self->fields_.assign(Field::vocabularyNotice, self->notice_,
                                     std::optional<std::string>(DictationTexts::vocabularyCouldNotSync));
            }
        }
    }

    auto self = weak.lock();
    // The handle is released only while it is still this refresh's, so a newer refresh keeps its
    // own.
    if (self && self->learningGeneration_ == work.generation && self->refreshID_ == refreshID)
        self->fields_.replace(Field::vocabularyRefresh, self->refresh_, async::TaskHandle<void>());
}

void VocabularySync::learn(const std::string& term) {
    // Learning into a list we have not seen (or no longer trust) could overwrite the account's.
    if (!serves(settings_.vocabularyIdentity())) return;
    if (settings_.usesClerk && settings_.accountID.empty()) return;
    // Beyond learnedTermLimit waiting terms, or for a term already waiting, the term is dropped
    // silently; a term saved earlier can be queued again.
    if (learnedTerms_.size() >= learnedTermLimit) return;
    if (std::find(learnedTerms_.begin(), learnedTerms_.end(), term) != learnedTerms_.end()) return;
    learnedTerms_.push_back(term);
    fields_.notify(Field::learnedTerms);
    // A running saver takes the new term too.
    if (save_) return;
    fields_.replace(Field::vocabularySave, save_,
                    async::spawn(executor(), saveLearnedTerms(weakSelf(), currentWork())));
}

async::Task<void> VocabularySync::saveLearnedTerms(std::weak_ptr<VocabularySync> weak, AccountWork work) {
    auto& task = co_await async::thisTask();

    while (true) {
        std::string term;
        {
            auto self = weak.lock();
            // Each pass takes the oldest waiting term and removes it before saving, so the queue
            // shrinks even when a save fails.
            if (task.isCancelled() || !self || self->learningGeneration_ != work.generation ||
                self->learnedTerms_.empty())
                break;
            term = self->learnedTerms_.front();
            self->learnedTerms_.erase(self->learnedTerms_.begin());
            self->fields_.notify(Field::learnedTerms);
        }

        const auto serviceURL = Url::parse(work.baseURL);
        if (!serviceURL) break;

        bool stopSaving = false;
        try {
            auto obtaining = obtainToken(weak, work.token);
            auto token = co_await std::move(obtaining);
            task.throwIfCancelled();
            // Before every load and save: the saver must still speak for the account it started for.
            VocabularyClient::RequestFunction guarded = [weak, work, url = *serviceURL,
                                                         token](std::optional<Vocabulary> saving) {
                return guardedRequest(weak, work, url, token, std::move(saving));
            };
            // VocabularyClient::learn gets only the guarded function, so an account change between
            // its load and its save stops it there.
            auto learning = VocabularyClient::learn(term, guarded);
            co_await std::move(learning);
            // After each saved term a forced refresh reloads the cache, replacing any refresh
            // already running.
            if (auto self = weak.lock()) self->refresh(true);
        } catch (const CancellationError&) {
            // guardedRequest throws this when the account state changed, so the rest of the queue
            // is abandoned instead of sent for another account.
            stopSaving = true;
        } catch (...) {
            if (auto self = weak.lock()) self->log_.notice(DictationTexts::learningFailedLog);
            // The failed term is not retried: learning is a convenience, never worth a loop.
            stopSaving = task.isCancelled();
        }
        if (stopSaving) break;
    }

    auto self = weak.lock();
    // After a reset the generation differs and save_ may hold a newer saver, which must not be
    // cleared.
    if (self && self->learningGeneration_ == work.generation)
        self->fields_.replace(Field::vocabularySave, self->save_, async::TaskHandle<void>());
}

async::Task<Vocabulary> VocabularySync::guardedRequest(std::weak_ptr<VocabularySync> weak, AccountWork work, Url url,
                                                       std::string token, std::optional<Vocabulary> saving) {
    auto& task = co_await async::thisTask();
    task.throwIfCancelled();
    std::shared_ptr<VocabularyRequesting> requests;
    // The comparison uses the account id, base URL and token as captured, so even a new token for
    // the same account ends the save.
    if (auto self = weak.lock(); self && self->learningGeneration_ == work.generation &&
        self->settings_.accountID == work.accountID && self->settings_.baseURL == work.baseURL &&
        self->settings_.token == work.token) {
        requests = self->dependencies_.vocabulary;
    }
    if (!requests) throw CancellationError();
    auto pending = requests->request(std::move(url), std::move(token), std::move(saving));
    co_return co_await std::move(pending);
}

void VocabularySync::reset() {
    cancelHandle(Field::vocabularySave, save_);
    if (!learnedTerms_.empty()) {
        learnedTerms_.clear();
        fields_.notify(Field::learnedTerms);
    }
    // A fresh generation makes every older refresh and saver fail its next check.
    fields_.assign(Field::learningGeneration, learningGeneration_, identifiers_.fresh());

    cancelHandle(Field::vocabularyRefresh, refresh_);
    fields_.replace(Field::vocabularyCache, cache_, CloudVocabularyCache());
    fields_.assign(Field::vocabularyNotice, notice_, std::optional<std::string>());
    // The minimum time point leaves no wait, so the next non-forced refresh starts at once.
    fields_.assign(Field::nextVocabularyRefresh, nextRefresh_, TimePoint::min());
}

}  // namespace ovrin
