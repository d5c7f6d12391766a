#pragma once

#include "core/async/Executor.h"
#include "core/async/Spawn.h"
#include "core/async/Task.h"
#include "core/dictation/ControllerSettings.h"
#include "core/dictation/DictationDependencies.h"
#include "core/dictation/DictationFields.h"
#include "core/log/DiagnosticLog.h"
#include "core/service/Url.h"
#include "core/service/Vocabulary.h"
#include "core/vocabulary/CloudVocabularyCache.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ovrin {

// The controller's account work: keeping the vocabulary cache fresh, saving terms learned from
// corrections, and forgetting both when the account changes. Every step after a wait checks
// that the account, the learning generation and (for refreshes) the refresh are still the ones
// it started for, so a late answer is never stored under the wrong account. Main executor only.
class VocabularySync : public SharedPart<VocabularySync> {
public:
    using Identifier = IdentifierSource::Identifier;
    using TimePoint = async::MonotonicTime;

    static constexpr async::Duration refreshInterval = async::seconds(60);
    static constexpr std::size_t learnedTermLimit = 50;
    static constexpr std::string_view logCategory = "vocabulary";

    VocabularySync(const DictationDependencies& dependencies, const ControllerSettings& settings,
                   IdentifierSource& identifiers, FieldWriter fields);
    ~VocabularySync();
    VocabularySync(const VocabularySync&) = delete;
    VocabularySync& operator=(const VocabularySync&) = delete;

    const CloudVocabularyCache& cache() const { return cache_; }
    bool refreshing() const { return static_cast<bool>(refresh_); }
    Identifier refreshID() const { return refreshID_; }
    TimePoint nextRefresh() const { return nextRefresh_; }
    const std::optional<std::string>& notice() const { return notice_; }
    bool saving() const { return static_cast<bool>(save_); }
    const std::vector<std::string>& learnedTerms() const { return learnedTerms_; }
    Identifier learningGeneration() const { return learningGeneration_; }

    // Whether the cache holds a list of `identity` that may still be used.
    bool serves(const std::string& identity) const;
    // Loads the account's vocabulary into the cache; unforced at most once a minute.
    void refresh(bool force);
    // Tells the user that a recording goes without the account's terms, unless a notice shows.
    void noteRecordingWithoutTerms();
    // Adds a term the user corrected to and saves it to the account.
    void learn(const std::string& term);
    // Forgets the cache, the learned terms and every running refresh or save.
    void reset();

private:
    // What a refresh or the learned-term saver checks after every wait.
    struct AccountWork {
        Identifier generation = 0;
        std::string identity;
        std::string accountID;
        std::string baseURL;
        std::string token;
    };

    AccountWork currentWork() const;
    async::Executor& executor() const { return *dependencies_.executor; }
    void cancelHandle(DictationField field, async::TaskHandle<void>& handle);
    static async::Task<void> refreshTask(std::weak_ptr<VocabularySync> weak, Identifier refreshID, AccountWork work);
    static async::Task<void> saveLearnedTerms(std::weak_ptr<VocabularySync> weak, AccountWork work);
    static async::Task<Vocabulary> guardedRequest(std::weak_ptr<VocabularySync> weak, AccountWork work, Url url,
                                                  std::string token, std::optional<Vocabulary> saving);
    static async::Task<std::string> obtainToken(std::weak_ptr<VocabularySync> weak, std::string fallback);

    const DictationDependencies& dependencies_;
    const ControllerSettings& settings_;
    IdentifierSource& identifiers_;
    FieldWriter fields_;
    Logger log_;

    CloudVocabularyCache cache_;
    async::TaskHandle<void> refresh_;
    Identifier refreshID_ = 0;
    TimePoint nextRefresh_ = TimePoint::min();
    std::optional<std::string> notice_;
    async::TaskHandle<void> save_;
    std::vector<std::string> learnedTerms_;
    Identifier learningGeneration_ = 0;
};

}  // namespace ovrin
