#pragma once

#include "core/async/Executor.h"
#include "core/async/Spawn.h"
#include "core/async/Task.h"
#include "core/common/ChangeSignal.h"
#include "core/service/HttpTransport.h"
#include "core/service/Vocabulary.h"
#include "core/settings/SettingsStore.h"
#include "core/vocabulary/VocabularyClient.h"
#include "core/vocabulary/VocabularyEdit.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// Everything the vocabulary page shows and does, without the widgets: the account's list as last
// loaded, the fields the user types into, which row is being edited or was just removed, and the
// notices. Every change is checked with the vocabulary rules first, so most mistakes are reported
// without a request, then sent as an edit that the sync client re-applies to the freshest list.
// The page keeps no copy of its own between visits: it loads again whenever it becomes active.
//
// Main executor only. At most one load, save or import runs at a time (`working`); every action
// checks it first. A view observes the model and redraws on each notification.
class VocabularyPageModel : public std::enable_shared_from_this<VocabularyPageModel> {
public:
    using TokenProvider = std::function<async::Task<std::string>()>;
    using Changes = ChangeSignal<VocabularyPageModel>;

    // The text field that holds the keyboard focus.
    enum class Field { add, edit };

    // What the list box shows below its title.
    enum class Content { loading, loadFailed, empty, noMatches, rows };

    // How a visible term is drawn.
    enum class RowKind { normal, editing, removed };

    // The line under the list: a failure (red) or a success notice (with a check mark).
    struct Status {
        std::string text;
        bool isFailure = false;
        friend bool operator==(const Status&, const Status&) = default;
    };

    // What the workspace window supplies.
    struct Inputs {
        // Every request goes through it; kept alive by the model.
        std::shared_ptr<HttpTransport> transport;
        // The service's address as configured; parsed at each request.
        std::string baseURL;
        // Used when there is no token provider.
        std::string token;
        // Fetches a fresh token before each load, save or import; preferred over `token`.
        TokenProvider tokenProvider;
        // False once the address or the signed-in account differs from the one the page was opened
        // for: requests are refused and late answers dropped. Absent means always true.
        std::function<bool()> isCurrentAccount;
        // After every successful save and after each import (also a failed one).
        std::function<void()> onSaved;
        // Where earlier versions kept their list; none means there is nothing to import.
        std::shared_ptr<const SettingsStore> defaults;
    };

    static constexpr std::size_t listLimit = VocabularyEdit::maximumTermCount;
    static constexpr std::size_t searchThreshold = 8;

    static constexpr std::string_view badURLMessage = "Check your backend URL in Development.";
    static constexpr std::string_view conflictMessage =
        "Vocabulary changed while saving. Your edit is still here; try again.";
    static constexpr std::string_view unreachableMessage =
        "Couldn’t reach your vocabulary. Your changes haven’t been saved. Try again.";
    static constexpr std::string_view updatedNotice = "Vocabulary updated.";
    static constexpr std::string_view addedNotice = "Term added.";
    static constexpr std::string_view updatedTermNotice = "Term updated.";
    static constexpr std::string_view removedNotice = "Term removed.";
    static constexpr std::string_view restoredNotice = "Term restored.";
    static constexpr std::string_view importedNotice = "Preview vocabulary imported.";

    static std::shared_ptr<VocabularyPageModel> create(async::Executor& executor, Inputs inputs);
    // Stops whatever is running; its answer is never applied.
    ~VocabularyPageModel();
    VocabularyPageModel(const VocabularyPageModel&) = delete;
    VocabularyPageModel& operator=(const VocabularyPageModel&) = delete;

    [[nodiscard]] Changes::Subscription observe(Changes::Observer observer) {
        return changes_.subscribe(std::move(observer));
    }

    // State.
    const std::vector<std::string>& terms() const { return terms_; }
    const std::vector<std::string>& legacyTerms() const { return legacyTerms_; }
    bool loaded() const { return loaded_; }
    bool working() const { return working_; }
    const std::string& draft() const { return draft_; }
    const std::string& query() const { return query_; }
    const std::optional<std::string>& editing() const { return editing_; }
    const std::string& editedText() const { return editedText_; }
    const std::optional<std::string>& removed() const { return removed_; }
    const std::optional<std::string>& message() const { return message_; }
    const std::optional<std::string>& failure() const { return failure_; }
    const std::optional<std::string>& failureTerm() const { return failureTerm_; }
    std::optional<Field> focus() const { return focus_; }

    // The text fields, as the user types.
    void setDraft(std::string text);
    void setQuery(std::string text);
    void setEditedText(std::string text);
    void setFocus(std::optional<Field> field);

    // Actions.
    // Loads the list; nothing while something runs or a row is being edited.
    void refresh();
    void add();
    void startEditing(const std::string& term);
    void cancelEditing();
    void commitEdit();
    void remove(const std::string& term);
    // Adds back the term most recently removed.
    void undo();
    // Brings the terms earlier versions kept on this computer into the account, while there is room.
    void importLegacyTerms();

    // What the view shows.
    // The rows: the list and a just-removed term, filtered by the query, in the order a file
    // browser uses.
    std::vector<std::string> visibleTerms() const;
    RowKind rowKind(const std::string& term) const;
    Content content() const;
    bool full() const { return terms_.size() >= listLimit; }
    bool addRowEnabled() const { return loaded_ && !working_ && !editing_; }
    bool addButtonEnabled() const;
    bool importEnabled() const { return loaded_ && !working_; }
    bool refreshEnabled() const { return !working_ && !editing_; }
    bool searchShown() const { return loaded_ && (terms_.size() > searchThreshold || !query_.empty()); }
    // A normal row's pencil and minus buttons.
    bool rowButtonsEnabled() const { return !working_ && !editing_; }
    bool undoEnabled() const { return !working_ && !editing_; }
    bool saveTermEnabled() const;
    // The failure under a row, when it belongs to that row.
    std::optional<std::string> rowFailure(const std::string& term) const;
    std::optional<Status> status() const;
    std::string counterText() const;
    std::string legacyNotice() const;
    // The edited text's length against the limit, and whether it is over.
    std::string editCounterText() const;
    bool editTooLong() const;

    // The page text for an error of a load, save or import.
    static std::string describe(const std::exception_ptr& error);

private:
    VocabularyPageModel(async::Executor& executor, Inputs inputs);

    using Weak = std::weak_ptr<VocabularyPageModel>;

    void notify() { changes_.notify(*this); }
    void start(async::Task<void> task);
    void show(const std::exception_ptr& error);
    // A local refusal of `change` against the list shown, or nothing.
    std::optional<std::exception_ptr> refusal(const VocabularyEdit& change) const;
    // Sends `change` unless the list shown already refuses it, which is then the failure shown.
    void save(VocabularyEdit change, std::string_view notice, std::optional<std::string> undoTerm, bool restoring);
    void applyLoaded(std::vector<std::string> loaded);
    std::vector<std::string> pendingLegacyTerms() const;

    static async::Task<std::string> credential(Weak weak);
    static async::Task<Vocabulary> request(Weak weak, std::string credential, std::optional<Vocabulary> saving);
    static VocabularyClient::RequestFunction requestFunction(Weak weak, std::string credential);
    static async::Task<void> loadTask(Weak weak);
    static async::Task<void> saveTask(Weak weak, VocabularyEdit change, std::string notice,
                                      std::optional<std::string> undoTerm, bool restoring);
    static async::Task<void> importTask(Weak weak, std::vector<std::string> legacy);

    async::Executor& executor_;
    Inputs inputs_;
    Changes changes_;
    async::TaskHandle<void> running_;

    std::vector<std::string> terms_;
    std::vector<std::string> legacyTerms_;
    bool loaded_ = false;
    bool working_ = false;
    std::string draft_;
    std::string query_;
    std::optional<std::string> editing_;
    std::string editedText_;
    std::optional<std::string> removed_;
    std::optional<std::string> message_;
    std::optional<std::string> failure_;
    std::optional<std::string> failureTerm_;
    std::optional<Field> focus_;
};

}  // namespace ovrin
