// The controller's account work: keeping the vocabulary cache fresh, saving terms learned from
// corrections, and forgetting everything when the account changes. Every step after a wait
// checks that the account, the learning generation and (for refreshes) the refresh are still
// the ones it started for, so a late answer is never stored under the wrong account.

#include "core/async/CancellationError.h"
#include "core/dictation/DictationModel.h"
#include "core/dictation/DictationTexts.h"
#include "core/service/Url.h"
#include "core/vocabulary/VocabularyClient.h"

#include <algorithm>

namespace ovrin {

// Judged against the wall clock, the same clock a refresh stamps the cache with when it stores a
// list.
bool DictationModel::vocabularyServes(const std::string& identity) const {
    return vocabularyCache_.isAvailable(identity, executor().wallNow());
}

// A snapshot of the account state taken now; background work later compares it with the live
// fields to tell whether it still speaks for the same account.
DictationModel::AccountWork DictationModel::currentAccountWork() const {
    return AccountWork{learningGeneration_, vocabularyIdentity(), accountID_, baseURL_, token_};
}

void DictationModel::refreshVocabulary(bool force) {
    // Without a credential there is nothing to ask the service with, so no refresh starts and the
    // schedule stays as it is.
    if (!dependencies_.refreshesVocabulary || credential().empty()) return;
    if (force) {
        cancelHandle(Field::vocabularyRefresh, vocabularyRefresh_);
    } else if (vocabularyRefresh_ || executor().now() < nextVocabularyRefresh_) {
        return;
    }
    // A fresh id per refresh lets an older refresh see that it was replaced, so it neither stores
    // its list nor clears the newer handle.
    const Identifier refreshID = freshIdentifier();
    assign(Field::vocabularyRefreshID, vocabularyRefreshID_, refreshID);
    auto work = currentAccountWork();
    // The next time is set when the refresh starts, so even a failed refresh makes non-forced
    // calls wait a full interval.
    assign(Field::nextVocabularyRefresh, nextVocabularyRefresh_, executor().now() + vocabularyRefreshInterval);
    replace(Field::vocabularyRefresh, vocabularyRefresh_,
            async::spawn(executor(), refreshTask(weak_from_this(), refreshID, std::move(work))));
}

async::Task<std::string> DictationModel::obtainToken(std::weak_ptr<DictationModel> weak, std::string fallback) {
    TokenProvider provider;
    // The strong reference lives only for this statement, so the model is not kept alive while the
    // token is awaited; with no provider the token captured in the work is used.
    if (auto self = weak.lock()) provider = self->tokenProvider_;
    if (!provider) co_return fallback;
    auto pending = provider();
    co_return co_await std::move(pending);
}

async::Task<void> DictationModel::refreshTask(std::weak_ptr<DictationModel> weak, Identifier refreshID, AccountWork work) {
    auto& task = co_await async::thisTask();
    // A refresh stays current only while the vocabulary identity, the learning generation and its
    // own refresh id all match what it started with.
    const auto stillCurrent = [&](const DictationModel& model) {
        return model.vocabularyIdentity() == work.identity && model.learningGeneration_ == work.generation &&
               model.vocabularyRefreshID_ == refreshID;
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
            if (auto self = weak.lock(); self && stillCurrent(*self)) requests = self->dependencies_.vocabulary;
            // When the model no longer matches, no request is made: nothing is loaded and nothing
            // failed, so the cache and notice below stay untouched.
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
                self->replace(Field::vocabularyCache, self->vocabularyCache_,
                              CloudVocabularyCache(*loaded, work.identity, self->executor().wallNow()));
                self->assign(Field::vocabularyNotice, self->vocabularyNotice_, std::optional<std::string>());
            } else if (failure && !async::isCancellation(failure)) {
                // The cache stays as it was: an older list for this account is still better than none.
                self->assign(Field::vocabularyNotice, self->vocabularyNotice_,
                             std::optional<std::string>(DictationTexts::vocabularyCouldNotSync));
            }
        }
    }

    auto self = weak.lock();
    // Identity is not checked here: the handle is released whenever it still belongs to this
    // refresh, so a refresh replaced by a forced one leaves the newer handle alone.
    if (self && self->learningGeneration_ == work.generation && self->vocabularyRefreshID_ == refreshID)
        self->replace(Field::vocabularyRefresh, self->vocabularyRefresh_, async::TaskHandle<void>());
}

void DictationModel::learn(const std::string& term) {
    // Learning into a list we have not seen (or no longer trust) could overwrite the account's.
    if (!vocabularyServes(vocabularyIdentity())) return;
    if (usesClerk_ && accountID_.empty()) return;
    // Past the limit, or for a term already waiting, the term is dropped without notice; only
    // terms still queued are compared, not ones already saved.
    if (learnedTerms_.size() >= learnedTermLimit) return;
    if (std::find(learnedTerms_.begin(), learnedTerms_.end(), term) != learnedTerms_.end()) return;
    learnedTerms_.push_back(term);
    notify(Field::learnedTerms);
    // A running saver takes the new term too.
    if (vocabularySave_) return;
    replace(Field::vocabularySave, vocabularySave_,
            async::spawn(executor(), saveLearnedTerms(weak_from_this(), currentAccountWork())));
}

async::Task<void> DictationModel::saveLearnedTerms(std::weak_ptr<DictationModel> weak, AccountWork work) {
    auto& task = co_await async::thisTask();

    while (true) {
        std::string term;
        {
            auto self = weak.lock();
            // A term is removed from the queue before it is saved, so a failed term is gone and
            // the loop always moves forward.
            if (task.isCancelled() || !self || self->learningGeneration_ != work.generation || self->learnedTerms_.empty())
                break;
            term = self->learnedTerms_.front();
            self->learnedTerms_.erase(self->learnedTerms_.begin());
            self->notify(Field::learnedTerms);
        }

        const auto serviceURL = Url::parse(work.baseURL);
        if (!serviceURL) break;

        bool stopSaving = false;
        try {
            auto obtaining = obtainToken(weak, work.token);
            auto token = co_await std::move(obtaining);
            task.throwIfCancelled();
            // Before every load and save: the saver must still speak for the account it started for.
            VocabularyClient::RequestFunction guarded = [weak, work, url = *serviceURL, token](std::optional<Vocabulary> saving) {
                return guardedRequest(weak, work, url, token, std::move(saving));
            };
            auto learning = VocabularyClient::learn(term, guarded);
            co_await std::move(learning);
            // A forced refresh after each saved term reloads the cache from the service.
            if (auto self = weak.lock()) self->refreshVocabulary(true);
        } catch (const async::CancellationError&) {
            stopSaving = true;
        } catch (...) {
            if (auto self = weak.lock()) self->learningLog_.notice(DictationTexts::learningFailedLog);
            // The failed term is not retried: learning is a convenience, never worth a loop.
            stopSaving = task.isCancelled();
        }
        if (stopSaving) break;
    }

    auto self = weak.lock();
    // After a reset the generation differs and the handle may already belong to a newer saver, so
    // it is left alone.
    if (self && self->learningGeneration_ == work.generation)
        self->replace(Field::vocabularySave, self->vocabularySave_, async::TaskHandle<void>());
}

async::Task<Vocabulary> DictationModel::guardedRequest(std::weak_ptr<DictationModel> weak, AccountWork work, Url url,
                                                       std::string token, std::optional<Vocabulary> saving) {
    auto& task = co_await async::thisTask();
    task.throwIfCancelled();
    std::shared_ptr<VocabularyRequesting> requests;
    // Unlike the refresh, this compares the account id, base URL and token rather than the
    // vocabulary identity; a change in any of them, or a released model, ends the save with a
    // cancellation.
    if (auto self = weak.lock(); self && self->learningGeneration_ == work.generation &&
                                 self->accountID_ == work.accountID && self->baseURL_ == work.baseURL &&
                                 self->token_ == work.token) {
        requests = self->dependencies_.vocabulary;
    }
    if (!requests) throw async::CancellationError();
    auto pending = requests->request(std::move(url), std::move(token), std::move(saving));
    co_return co_await std::move(pending);
}

void DictationModel::resetLearning() {
    // Dictation state is dropped first, then the saver and its queue, then a new generation is
    // issued, then the refresh and the cache, leaving nothing of the old account behind.
    cancel();
    recoveryExpiry_.cancel();
    setLastResult("");
    assign(Field::rawTranscript, rawTranscript_, std::string());
    assign(Field::transcript, transcript_, std::string());
    dependencies_.insertion->cancelLearning();

    cancelHandle(Field::vocabularySave, vocabularySave_);
    if (!learnedTerms_.empty()) {
        learnedTerms_.clear();
        notify(Field::learnedTerms);
    }
    // A new generation makes every refresh and saver started before this point find itself
    // outdated at its next check.
    assign(Field::learningGeneration, learningGeneration_, freshIdentifier());

    cancelHandle(Field::vocabularyRefresh, vocabularyRefresh_);
    replace(Field::vocabularyCache, vocabularyCache_, CloudVocabularyCache());
    assign(Field::vocabularyNotice, vocabularyNotice_, std::optional<std::string>());
    // The minimum time point makes the next non-forced refresh due at once.
    assign(Field::nextVocabularyRefresh, nextVocabularyRefresh_, TimePoint::min());
}

void DictationModel::accountChanged(std::optional<std::string> sessionID) {
    std::string account = sessionID.value_or(std::string());
    // An absent session is treated as the empty account; a repeated notice of the same account
    // changes nothing.
    if (accountID_ == account) return;
    resetLearning();
    cancel();
    recoveryExpiry_.cancel();
    setLastResult("");
    assign(Field::transcript, transcript_, std::string());
    assign(Field::rawTranscript, rawTranscript_, std::string());
    assign(Field::cleanupNotice, cleanupNotice_, std::optional<std::string>());
    assign(Field::cleanupStatus, cleanupStatus_, std::optional<std::string>());
    setToken("");
    assign(Field::insertionMessage, insertionMessage_, std::optional<std::string>());
    assign(Field::error, error_, std::optional<std::string>());
    // The new account id is stored before the forced refresh below, so that refresh's work
    // snapshot names the new account.
    assign(Field::accountID, accountID_, std::move(account));
    if (!busy_) setPhase(DictationTexts::ready);
    refreshVocabulary(true);
}

}  // namespace ovrin
