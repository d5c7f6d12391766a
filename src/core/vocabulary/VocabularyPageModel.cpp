/*
 * Drives the vocabulary page. Setters and actions change fields on the main executor, notify
 * observers and start at most one coroutine through start. Each coroutine holds only a weak
 * pointer to the model: it fetches a credential, talks to the service through request or
 * VocabularyClient, and then, if the model still exists, writes the result or the described error
 * back, clears working_ and notifies. The query methods at the end derive everything the view
 * draws from these fields.
 */
#include "core/vocabulary/VocabularyPageModel.h"

#include "core/common/CancellationError.h"
#include "core/common/DictationFailure.h"
#include "core/common/PlatformTexts.h"
#include "core/service/Url.h"
#include "core/text/Collation.h"
#include "core/text/Unicode.h"
#include "core/vocabulary/LegacyVocabulary.h"
#include "core/vocabulary/VocabularyUpdateError.h"

#include <algorithm>

namespace ovrin {

namespace {

// Matches case-insensitively but keeps accents; used to drop legacy terms the account already
// holds in any capitalisation.
bool containsDuplicate(const std::vector<std::string>& terms, const std::string& term) {
    return std::any_of(terms.begin(), terms.end(),
                       [&](const std::string& existing) { return VocabularyEdit::areDuplicates(existing, term); });
}

// Compares bytes exactly, so the removed row appears only while that exact spelling is absent from
// the list.
bool containsExactly(const std::vector<std::string>& terms, const std::string& term) {
    return std::find(terms.begin(), terms.end(), term) != terms.end();
}

}  // namespace

// The constructor is private and every task needs weak_from_this, which works only when a
// shared_ptr owns the model.
std::shared_ptr<VocabularyPageModel> VocabularyPageModel::create(async::Executor& executor, Inputs inputs) {
    return std::shared_ptr<VocabularyPageModel>(new VocabularyPageModel(executor, std::move(inputs)));
}

VocabularyPageModel::VocabularyPageModel(async::Executor& executor, Inputs inputs)
    : executor_(executor), inputs_(std::move(inputs)) {}

// Cancelling the running task keeps any coroutine from resuming to apply an answer to this model.
VocabularyPageModel::~VocabularyPageModel() { running_.cancel(); }

void VocabularyPageModel::setDraft(std::string text) {
    if (text == draft_) return;
    draft_ = std::move(text);
    notify();
}

void VocabularyPageModel::setQuery(std::string text) {
    if (text == query_) return;
    query_ = std::move(text);
    notify();
}

void VocabularyPageModel::setEditedText(std::string text) {
    if (text == editedText_) return;
    editedText_ = std::move(text);
    notify();
}

void VocabularyPageModel::setFocus(std::optional<Field> field) {
    if (field == focus_) return;
    focus_ = field;
    notify();
}

void VocabularyPageModel::start(async::Task<void> task) { running_ = async::spawn(executor_, std::move(task)); }

// The order of the handlers decides the text. A conflict gets conflictMessage, any other
// DictationFailure keeps its own text, and everything else becomes unreachableMessage.
std::string VocabularyPageModel::describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const VocabularyUpdateError&) {
        return std::string(conflictMessage);
    } catch (const DictationFailure& failure) {
        return failure.text();
    } catch (...) {
        // Network, timeouts, unreadable answers and cancellation (an answer for another account).
        return std::string(unreachableMessage);
    }
}

void VocabularyPageModel::show(const std::exception_ptr& error) { failure_ = describe(error); }

// Runs the rules against the list shown. The resulting list is thrown away; only a thrown
// exception is kept.
std::optional<std::exception_ptr> VocabularyPageModel::refusal(const VocabularyEdit& change) const {
    try {
        (void)change.applying(terms_);
        return std::nullopt;
    } catch (...) {
        return std::current_exception();
    }
}

// Requests.

async::Task<std::string> VocabularyPageModel::credential(Weak weak) {
    // Both values are copied out while the model is locked, so the model is not kept alive while
    // the provider's task is awaited.
    TokenProvider provider;
    std::string token;
    if (auto self = weak.lock()) {
        provider = self->inputs_.tokenProvider;
        token = self->inputs_.token;
    }
    if (!provider) co_return token;
    auto pending = provider();
    co_return co_await std::move(pending);
}

async::Task<Vocabulary> VocabularyPageModel::request(Weak weak, std::string credential,
                                                     std::optional<Vocabulary> saving) {
    // Runs before sending and again after the answer, since the account can change while the
    // request is in flight.
    const auto isCurrent = [&weak] {
        auto self = weak.lock();
        return self && (!self->inputs_.isCurrentAccount || self->inputs_.isCurrentAccount());
    };
    if (!isCurrent()) throw CancellationError();
    // The shared_ptr is held across the await, so the transport outlives VocabularyClient::request
    // even if the model is destroyed meanwhile.
    std::shared_ptr<HttpTransport> transport;
    std::string baseURL;
    if (auto self = weak.lock()) {
        transport = self->inputs_.transport;
        baseURL = self->inputs_.baseURL;
    }
    const auto url = Url::parse(baseURL);
    if (!url) throw DictationFailure::message(std::string(badURLMessage));
    if (!transport) throw CancellationError();
    auto pending = VocabularyClient::request(*transport, *url, std::move(credential), std::move(saving));
    auto answer = co_await std::move(pending);
    // The answer belongs to the account the request was made for; another one must not see it.
    if (!isCurrent()) throw CancellationError();
    co_return answer;
}

// Captures the weak pointer and credential by value, so every load and save in the client's retry
// loop runs the account checks again.
VocabularyClient::RequestFunction VocabularyPageModel::requestFunction(Weak weak, std::string credential) {
    return
        [weak, credential](std::optional<Vocabulary> saving) { return request(weak, credential, std::move(saving)); };
}

// Loading.

void VocabularyPageModel::refresh() {
    if (working_ || editing_) return;
    working_ = true;
    // With no failureTerm_, a load failure shows in the status line rather than under a row.
    failureTerm_.reset();
    notify();
    start(loadTask(weak_from_this()));
}

async::Task<void> VocabularyPageModel::loadTask(Weak weak) {
    std::optional<Vocabulary> loaded;
    std::exception_ptr error;
    try {
        auto obtaining = credential(weak);
        auto token = co_await std::move(obtaining);
        auto loading = request(weak, std::move(token), std::nullopt);
        loaded = co_await std::move(loading);
    } catch (...) {
        error = std::current_exception();
    }

    auto self = weak.lock();
    if (!self) co_return;
    // A failed load leaves loaded_ as it was. After a failed first load, content() reports
    // loadFailed; after a failed later load, the old rows stay and the failure is shown.
    if (loaded) {
        self->applyLoaded(std::move(loaded->terms));
    } else {
        self->show(error);
    }
    self->working_ = false;
    self->notify();
}

void VocabularyPageModel::applyLoaded(std::vector<std::string> loaded) {
    // Only a list that changed since the page last saw it is news; the first load is not.
    if (loaded_ && !VocabularyEdit::sameTerms(loaded, terms_)) {
        message_ = std::string(updatedNotice);
        // Also drops any pending undo row, whose term may no longer fit the changed list.
        removed_.reset();
    }
    terms_ = std::move(loaded);
    legacyTerms_ = pendingLegacyTerms();
    loaded_ = true;
    failure_.reset();
}

std::vector<std::string> VocabularyPageModel::pendingLegacyTerms() const {
    std::vector<std::string> stored;
    if (inputs_.defaults) {
        try {
            stored = LegacyVocabulary::terms(*inputs_.defaults);
        } catch (...) {
            // Unreadable data from an earlier version offers nothing; it is never repaired here.
        }
    }
    // Example: stored ["Cat","dog"] with account ["cat"] leaves ["dog"] to offer.
    std::erase_if(stored, [this](const std::string& term) { return containsDuplicate(terms_, term); });
    return stored;
}

// Saving.

void VocabularyPageModel::save(VocabularyEdit change, std::string_view notice, std::optional<std::string> undoTerm,
                               bool restoring) {
    // Checked here first, so most mistakes are told without a round trip.
    if (auto refused = refusal(change)) {
        // A local refusal sends nothing and never sets working_. failureTerm_, set by the caller
        // beforehand, decides whether the failure shows under a row or in the status line.
        show(*refused);
        notify();
        return;
    }
    working_ = true;
    failure_.reset();
    notify();
    start(saveTask(weak_from_this(), std::move(change), std::string(notice), std::move(undoTerm), restoring));
}

async::Task<void> VocabularyPageModel::saveTask(Weak weak, VocabularyEdit change, std::string notice,
                                                std::optional<std::string> undoTerm, bool restoring) {
    std::optional<Vocabulary> saved;
    std::exception_ptr error;
    try {
        auto obtaining = credential(weak);
        auto token = co_await std::move(obtaining);
        // The client re-applies the change to the freshest list, so the saved list can differ from
        // terms_ as shown.
        auto editing = VocabularyClient::edit(change, requestFunction(weak, std::move(token)));
        saved = co_await std::move(editing);
    } catch (...) {
        error = std::current_exception();
    }

    auto self = weak.lock();
    if (!self) co_return;
    if (saved) {
        self->terms_ = std::move(saved->terms);
        if (self->inputs_.onSaved) self->inputs_.onSaved();
        self->message_ = std::move(notice);
        // Only a remove passes an undo term; every other successful save clears removed_, which
        // ends a pending undo.
        self->removed_ = std::move(undoTerm);
        // A restore through undo leaves the add field, query and focus as they were.
        if (std::holds_alternative<VocabularyEdit::Add>(change.change()) && !restoring) {
            self->draft_.clear();
            self->query_.clear();
            self->focus_ = Field::add;
        } else if (std::holds_alternative<VocabularyEdit::Replace>(change.change())) {
            self->editing_.reset();
        }
    } else {
        // What the user typed stays in its field, so trying again is pressing the same button.
        self->show(error);
    }
    self->working_ = false;
    self->notify();
}

void VocabularyPageModel::add() {
    // The draft is sent untrimmed; cleanedTerm trims it inside applying.
    if (!loaded_ || working_ || editing_) return;
    if (!addButtonEnabled()) return;
    failureTerm_.reset();
    save(VocabularyEdit::add(draft_), addedNotice, std::nullopt, false);
}

void VocabularyPageModel::startEditing(const std::string& term) {
    if (working_) return;
    // editedText_ starts as the term itself, so committing without typing sends a replace that
    // changes nothing.
    editing_ = term;
    editedText_ = term;
    failure_.reset();
    focus_ = Field::edit;
    notify();
}

void VocabularyPageModel::cancelEditing() {
    if (!editing_ && !failure_) return;
    editing_.reset();
    failure_.reset();
    notify();
}

void VocabularyPageModel::commitEdit() {
    if (working_ || !editing_) return;
    failureTerm_ = editing_;
    // failureTerm_ is the original term, so a refusal shows under the row being edited.
    save(VocabularyEdit::replace(*editing_, editedText_), updatedTermNotice, std::nullopt, false);
}

void VocabularyPageModel::remove(const std::string& term) {
    if (working_) return;
    failureTerm_ = term;
    // The removed term becomes removed_, so visibleTerms keeps it as an undo row after the save.
    save(VocabularyEdit::remove(term), removedNotice, term, false);
}

void VocabularyPageModel::undo() {
    if (working_ || !removed_) return;
    failureTerm_ = removed_;
    save(VocabularyEdit::add(*removed_), restoredNotice, std::nullopt, true);
}

// Importing.

void VocabularyPageModel::importLegacyTerms() {
    if (!loaded_ || working_) return;
    working_ = true;
    failure_.reset();
    notify();
    start(importTask(weak_from_this(), legacyTerms_));
}

async::Task<void> VocabularyPageModel::importTask(Weak weak, std::vector<std::string> legacy) {
    std::optional<Vocabulary> loaded;
    std::exception_ptr error;
    try {
        auto obtaining = credential(weak);
        auto token = co_await std::move(obtaining);
        // Each term fixes the spelling of one already there, or is appended while there is room.
        for (const auto& term : legacy) {
            auto learning = VocabularyClient::learn(term, requestFunction(weak, token));
            // A failed learn ends the loop; terms_ keeps its old value and the error is shown.
            co_await std::move(learning);
        }
        // learn returns nothing, so a final load fetches the list after all merges.
        auto loading = request(weak, std::move(token), std::nullopt);
        loaded = co_await std::move(loading);
    } catch (...) {
        error = std::current_exception();
    }

    auto self = weak.lock();
    if (!self) co_return;
    if (loaded) {
        self->terms_ = std::move(loaded->terms);
        // Example: legacy ["Cat","owl"] with the account now ["cat"] leaves ["owl"], which picks
        // the partial notice.
        std::erase_if(self->legacyTerms_,
                      [&](const std::string& term) { return containsDuplicate(self->terms_, term); });
        self->message_ = std::string(self->legacyTerms_.empty() ? importedNotice : PlatformTexts::legacyImportPartly);
    } else {
        self->show(error);
    }
    self->working_ = false;
    // Runs after a failed import too, since earlier learns may already have saved terms.
    if (self->inputs_.onSaved) self->inputs_.onSaved();
    self->notify();
}

// What the view shows.

std::vector<std::string> VocabularyPageModel::visibleTerms() const {
    auto rows = terms_;
    // The just-removed term is added as an extra row that offers undo; if that exact spelling is
    // back in the list, it is not shown twice.
    if (removed_ && !containsExactly(terms_, *removed_)) rows.push_back(*removed_);
    if (!query_.empty()) {
        // Runs after the removed row is added, so the query filters it too.
        std::erase_if(rows, [this](const std::string& term) { return !collation::localizedContains(term, query_); });
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const std::string& a, const std::string& b) { return collation::localizedCompare(a, b) < 0; });
    return rows;
}

VocabularyPageModel::RowKind VocabularyPageModel::rowKind(const std::string& term) const {
    // The removed check comes first, so a term that is both removed and being edited is drawn as
    // removed.
    if (removed_ && term == *removed_ && !containsExactly(terms_, term)) return RowKind::removed;
    if (editing_ && term == *editing_) return RowKind::editing;
    return RowKind::normal;
}

VocabularyPageModel::Content VocabularyPageModel::content() const {
    // Without a loaded list, working_ tells a load in progress apart from one that failed or never
    // ran.
    if (!loaded_) return working_ ? Content::loading : Content::loadFailed;
    // A removed row on its own still counts as content, so removing the last term leaves its undo
    // row visible.
    if (terms_.empty() && !removed_) return Content::empty;
    if (visibleTerms().empty()) return Content::noMatches;
    return Content::rows;
}

bool VocabularyPageModel::addButtonEnabled() const { return !unicode::trimmed(draft_).empty() && !full(); }

bool VocabularyPageModel::saveTermEnabled() const { return !unicode::trimmed(editedText_).empty(); }

std::optional<std::string> VocabularyPageModel::rowFailure(const std::string& term) const {
    if (failure_ && failureTerm_ && *failureTerm_ == term) return failure_;
    return std::nullopt;
}

std::optional<VocabularyPageModel::Status> VocabularyPageModel::status() const {
    if (failure_ && !failureTerm_) return Status{*failure_, true};
    // A failure takes precedence over a notice, and the notice is also hidden while a removed row
    // exists.
    if (!failure_ && message_ && !removed_) return Status{*message_, false};
    return std::nullopt;
}

std::string VocabularyPageModel::counterText() const { return std::to_string(terms_.size()) + " / 50"; }

std::string VocabularyPageModel::legacyNotice() const {
    return std::to_string(legacyTerms_.size()) + std::string(PlatformTexts::legacyTermsStillHere);
}

std::string VocabularyPageModel::editCounterText() const {
    // Counts UTF-16 units, as the limit does: "naïve" written with a composed ï counts 5, and an
    // emoji outside the basic plane counts 2.
    return std::to_string(unicode::utf16Length(editedText_)) + " / 80";
}

bool VocabularyPageModel::editTooLong() const {
    return unicode::utf16Length(editedText_) > VocabularyEdit::maximumTermLength;
}

}  // namespace ovrin
