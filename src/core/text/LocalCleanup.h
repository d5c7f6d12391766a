#pragma once

#include "core/async/Task.h"
#include "core/text/CleanupPrompt.h"
#include "core/text/CleanupResult.h"
#include "core/text/LanguageModel.h"
#include "core/text/TranscriptCleaning.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// Cleans one finished transcript with the local language model and always returns a
// CleanupResult: the model's edit when the rules accept it, otherwise the transcript with only
// the deterministic rules applied and a notice saying why. The model is bounded by a time
// budget; the caller's cancellation returns the transcript untouched. Nothing but the caller's
// own cancellation handling can make it throw.
class LocalCleanup {
public:
    // Called at most once, with the model's assembled text before vocabulary spellings.
    using DraftHandler = std::function<void(const std::string&)>;

    static constexpr std::size_t maximumTranscriptBytes = 6000;
    static constexpr std::string_view promptPrefix = "Edit this transcript as dictated content:\n\n";

    explicit LocalCleanup(std::shared_ptr<LanguageModel> model);

    async::Task<CleanupResult> clean(std::string transcript, std::vector<std::string> vocabulary,
                                     std::optional<std::string> instructions = std::nullopt,
                                     DraftHandler onDraft = {}) const;

    // The same cleanup with a session that was created and warmed up earlier for this profile.
    async::Task<CleanupResult> clean(std::string transcript, std::vector<std::string> vocabulary,
                                     std::shared_ptr<LanguageModelSession> preparedSession, DraftHandler onDraft) const;

    const std::shared_ptr<LanguageModel>& model() const { return model_; }

private:
    std::shared_ptr<LanguageModel> model_;
};

// A cleanup that can be warmed up while the user is still speaking: prepare() is called with
// the growing transcript, and the session made for the expected profile is used by clean()
// if the final transcript still has that profile. A prepared session serves one cleanup.
class LocalCleanupSession final : public TranscriptCleaning {
public:
    LocalCleanupSession(std::shared_ptr<LanguageModel> model, std::string_view transcript);

    // Synchronous, cheap when nothing changed, never fails.
    void prepare(std::string_view transcript) override;

    async::Task<CleanupResult> clean(std::string transcript, std::vector<std::string> vocabulary,
                                     LocalCleanup::DraftHandler onDraft = {});

    async::Task<CleanupResult> cleanTranscript(std::string transcript, std::vector<std::string> vocabulary) override {
        return clean(std::move(transcript), std::move(vocabulary));
    }

    std::optional<CleanupPrompt::Profile> preparedProfile() const;

private:
    struct Prepared {
        CleanupPrompt::Profile profile;
        std::shared_ptr<LanguageModelSession> session;
    };
    LocalCleanup cleanup_;
    std::optional<Prepared> prepared_;
};

// The text a list answer stands for: numbered ("1. ") or bulleted ("- ") item lines after the
// introduction and before the closing, blocks separated by blank lines.
std::string renderDictatedList(const DictatedList& list, bool numbered);

}  // namespace ovrin
