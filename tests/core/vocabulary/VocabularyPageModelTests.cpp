/*
 * Tests VocabularyPageModel, the state behind the vocabulary page. It is built over a
 * FakeVocabularyService transport, a MemorySettingsStore holding the legacy preview list, and a
 * ManualExecutor that runs work only when the test drains it. refresh, add, commitEdit, remove,
 * undo and importLegacyTerms start requests through VocabularyClient. The tests then read terms,
 * messages, failures, focus and row kinds, and count observer notifications and onSaved calls. An
 * account check and cancellation on release decide whether a late answer is applied.
 */
#include "core/vocabulary/VocabularyPageModel.h"

#include "FakeVocabularyService.h"
#include "core/async/ManualExecutor.h"
#include "core/common/CancellationError.h"
#include "core/common/DictationFailure.h"
#include "core/service/DecodingError.h"
#include "core/service/HttpError.h"
#include "core/settings/MemorySettingsStore.h"
#include "core/vocabulary/VocabularyClient.h"
#include "core/vocabulary/VocabularyUpdateError.h"

#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::async;
using ovrin::testing::FakeVocabularyService;
using Model = VocabularyPageModel;
using Terms = std::vector<std::string>;

// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace vocabulary_page_model_tests {

const std::string duplicate(VocabularyEdit::duplicateMessage);
const std::string unreachable(Model::unreachableMessage);

// Terms numbered from 1, so numbered(50)[6] is "Term 7".
Terms numbered(std::size_t count) {
    Terms terms;
    for (std::size_t i = 1; i <= count; ++i) terms.push_back("Term " + std::to_string(i));
    return terms;
}

class VocabularyPageModelTest : public ::testing::Test {
public:
    void SetUp() override { makeModel(); }

    // Reads the fixture's current service, baseURL and tokenProvider, so a test that changes them
    // must call this again. The lambdas capture this, so currentAccount and the counters can still
    // be changed after creation.
    void makeModel() {
        Model::Inputs inputs;
        inputs.transport = service;
        inputs.baseURL = baseURL;
        inputs.token = "token-1";
        inputs.tokenProvider = tokenProvider;
        inputs.isCurrentAccount = [this] { return currentAccount; };
        inputs.onSaved = [this] { ++savedCalls; };
        inputs.defaults = defaults;
        model = Model::create(executor, std::move(inputs));
        subscription = model->observe([this](const Model&) { ++notifications; });
    }

    void storeLegacy(const Terms& terms) {
        // Writes the legacy shape with revision 0 as raw data, the form LegacyVocabulary accepts.
        const auto json = nlohmann::json{{"terms", terms}, {"revision", 0}}.dump();
        defaults->setData("onDeviceVocabulary.v1", SettingsStore::Data(json.begin(), json.end()));
    }

    // Each call sends one more GET, so load counts add up over repeated calls in a test.
    void load(Terms terms) {
        service->terms = std::move(terms);
        model->refresh();
        executor.runUntilIdle();
        ASSERT_TRUE(model->loaded());
    }

    std::size_t requests() const { return service->requests.size(); }

    ManualExecutor executor;
    std::shared_ptr<FakeVocabularyService> service = std::make_shared<FakeVocabularyService>();
    std::shared_ptr<MemorySettingsStore> defaults = std::make_shared<MemorySettingsStore>();
    std::string baseURL = "https://vocabulary.example";
    Model::TokenProvider tokenProvider;
    bool currentAccount = true;
    int savedCalls = 0;
    int notifications = 0;
    std::shared_ptr<Model> model;
    Model::Changes::Subscription subscription;
};

// Two refreshes before the executor runs become one GET, and until it answers the model reports
// working and loading content. With no token provider, the fixed token is sent.
TEST_F(VocabularyPageModelTest, BecomingActiveTwiceQuicklyStartsOneLoad) {
    service->terms = {"Ada"};
    model->refresh();
    model->refresh();
    EXPECT_TRUE(model->working());
    EXPECT_EQ(model->content(), Model::Content::loading);
    executor.runUntilIdle();
    EXPECT_EQ(service->loads(), 1);
    EXPECT_EQ(model->terms(), Terms{"Ada"});
    EXPECT_FALSE(model->working());
    EXPECT_EQ(model->content(), Model::Content::rows);
    EXPECT_GT(notifications, 0);
    EXPECT_EQ(headerValue(service->requests.front().headers, "Authorization"), "Bearer token-1");
}

// A refresh while a row is being edited sends nothing and refreshEnabled is false; after
// cancelEditing the next refresh loads again.
TEST_F(VocabularyPageModelTest, NoRefreshWhileARowIsBeingEdited) {
    load({"Ada", "Bo"});
    model->startEditing("Bo");
    model->refresh();
    executor.runUntilIdle();
    EXPECT_EQ(service->loads(), 1);
    EXPECT_FALSE(model->refreshEnabled());
    model->cancelEditing();
    model->refresh();
    executor.runUntilIdle();
    EXPECT_EQ(service->loads(), 2);
}

TEST_F(VocabularyPageModelTest, AFullListRefusesToAddButStillRenamesAndRemoves) {
    // At 50 terms, add is disabled; called anyway, it sends nothing and keeps the draft. Rename
    // and remove still save, and onSaved runs once for each of those two saves.
    load(numbered(50));
    model->setDraft("Another");
    EXPECT_TRUE(model->full());
    EXPECT_FALSE(model->addButtonEnabled());
    model->add();
    executor.runUntilIdle();
    EXPECT_EQ(requests(), 1u);
    EXPECT_EQ(model->draft(), "Another");

    model->startEditing("Term 7");
    model->setEditedText("Term Seven");
    model->commitEdit();
    executor.runUntilIdle();
    EXPECT_EQ(model->message(), "Term updated.");
    EXPECT_EQ(model->terms()[6], "Term Seven");
    EXPECT_FALSE(model->editing());

    model->remove("Term 8");
    executor.runUntilIdle();
    EXPECT_EQ(model->message(), "Term removed.");
    EXPECT_EQ(model->terms().size(), 49u);
    EXPECT_FALSE(model->full());
    EXPECT_EQ(savedCalls, 2);
}

TEST_F(VocabularyPageModelTest, LocalRefusalsSendNothingAndKeepTheTyping) {
    struct Row {
        const char* name;
        Terms terms;
        std::function<void(Model&)> act;
        std::string failure;
        std::optional<std::string> failureTerm;
    };
    // Each row is refused by a rule before any save, so requests stays at the single load. A
    // refused add becomes a failure status and keeps the draft. A refused rename is tied to the
    // edited row: it shows on that row, there is no page status, and editing stays open.
    const Row rows[] = {
        {"a duplicate in another case",
         {"NASA"},
         [](Model& m) { m.setDraft("nasa"), m.add(); },
         duplicate,
         std::nullopt},
        {"a term with a tab",
         {"Ada"},
         [](Model& m) { m.setDraft("A\tB"), m.add(); },
         std::string(VocabularyEdit::invalidTermMessage),
         std::nullopt},
        {"a rename onto another term",
         {"Ada", "Bo"},
         [](Model& m) { m.startEditing("Bo"), m.setEditedText(" ada "), m.commitEdit(); },
         duplicate,
         std::string("Bo")},
        {"a rename past 80 units",
         {"Ada"},
         [](Model& m) { m.startEditing("Ada"), m.setEditedText(std::string(81, 'a')), m.commitEdit(); },
         std::string(VocabularyEdit::invalidTermMessage),
         std::string("Ada")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh model per row keeps edits, drafts and failures from carrying over. Clearing the
        // log makes requests() count this row's load alone.
        makeModel();
        service->requests.clear();
        load(row.terms);
        row.act(*model);
        executor.runUntilIdle();
        EXPECT_EQ(requests(), 1u);
        EXPECT_EQ(model->failure(), row.failure);
        EXPECT_EQ(model->failureTerm(), row.failureTerm);
        EXPECT_FALSE(model->working());
        if (row.failureTerm) {
            EXPECT_EQ(model->rowFailure(*row.failureTerm), row.failure);
            EXPECT_FALSE(model->status());
            EXPECT_TRUE(model->editing());
        } else {
            EXPECT_EQ(model->status(), (Model::Status{row.failure, true}));
            EXPECT_FALSE(model->draft().empty());
        }
    }
}

TEST_F(VocabularyPageModelTest, AddingClearsTheFieldsAndFocusesTheAddField) {
    load({"Bo"});
    model->setQuery("a");
    model->setDraft("  Ada  ");
    model->add();
    // While the save runs, the add row is disabled.
    EXPECT_TRUE(model->working());
    EXPECT_FALSE(model->addRowEnabled());
    executor.runUntilIdle();
    // After success, the draft and the search query are cleared, focus goes back to the add field,
    // and the message is shown as a non-failure status.
    EXPECT_EQ(model->terms(), (Terms{"Bo", "Ada"}));
    EXPECT_EQ(model->message(), "Term added.");
    EXPECT_EQ(model->draft(), "");
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->focus(), Model::Field::add);
    EXPECT_EQ(model->status(), (Model::Status{"Term added.", false}));
    EXPECT_EQ(savedCalls, 1);
}

TEST_F(VocabularyPageModelTest, RemovingOffersUndoInItsSortedPlaceUntilTheNextSave) {
    load({"Cy", "Ada", "Bo"});
    model->setDraft("Dee");
    model->remove("Bo");
    executor.runUntilIdle();
    // terms keeps the service order while visibleTerms is sorted, so the removed term still shows
    // in its sorted place as a removed row until undo or the next save.
    EXPECT_EQ(model->terms(), (Terms{"Cy", "Ada"}));
    EXPECT_EQ(model->visibleTerms(), (Terms{"Ada", "Bo", "Cy"}));
    EXPECT_EQ(model->rowKind("Bo"), Model::RowKind::removed);
    EXPECT_EQ(model->rowKind("Ada"), Model::RowKind::normal);
    EXPECT_FALSE(model->status()) << "the undo row speaks for itself";

    // Undo saves the term back, clears the removed row, and leaves the draft alone.
    model->undo();
    executor.runUntilIdle();
    EXPECT_EQ(model->terms(), (Terms{"Cy", "Ada", "Bo"}));
    EXPECT_EQ(model->message(), "Term restored.");
    EXPECT_FALSE(model->removed());
    EXPECT_EQ(model->draft(), "Dee") << "restoring leaves the add field alone";

    model->remove("Cy");
    executor.runUntilIdle();
    EXPECT_EQ(model->removed(), "Cy");
    // Adding the kept draft is the next save, which ends the offer to undo Cy, so Cy drops out of
    // the view.
    model->add();
    executor.runUntilIdle();
    EXPECT_FALSE(model->removed());
    EXPECT_EQ(model->visibleTerms(), (Terms{"Ada", "Bo", "Dee"}));
}

TEST_F(VocabularyPageModelTest, SearchFiltersWithoutCaseOrAccentsAndSortsNumbersByValue) {
    // Sorting ignores case and compares numbers by value, so Term 2 comes before Term 10; the
    // query matches without case or accents.
    load({"Term 10", "café", "Term 2", "NASA", "Term 1", "Zed", "ada", "Bo", "Cy"});
    EXPECT_TRUE(model->searchShown());
    EXPECT_EQ(model->visibleTerms(), (Terms{"ada", "Bo", "café", "Cy", "NASA", "Term 1", "Term 2", "Term 10", "Zed"}));
    model->setQuery("CAFE");
    EXPECT_EQ(model->visibleTerms(), Terms{"café"});
    model->setQuery("nothing like it");
    EXPECT_EQ(model->content(), Model::Content::noMatches);
    model->setQuery("");
    EXPECT_EQ(model->content(), Model::Content::rows);
}

TEST_F(VocabularyPageModelTest, TheSearchFieldAppearsPastEightTermsOrWhileAQueryIsTyped) {
    // The search field shows only past eight terms, or while a query is not empty.
    EXPECT_FALSE(model->searchShown());
    load(numbered(8));
    EXPECT_FALSE(model->searchShown());
    model->setQuery("1");
    EXPECT_TRUE(model->searchShown());
    model->setQuery("");
    load(numbered(9));
    EXPECT_TRUE(model->searchShown());
}

TEST_F(VocabularyPageModelTest, AListChangedElsewhereIsAnnouncedOnlyAfterTheFirstLoad) {
    // Neither the first load nor a reload of an identical list posts a message.
    load({"Ada", "Cy"});
    EXPECT_FALSE(model->message());
    load({"Ada", "Cy"});
    EXPECT_FALSE(model->message()) << "the same list is no news";
    model->remove("Ada");
    executor.runUntilIdle();
    ASSERT_EQ(model->removed(), "Ada");

    // A reload that finds the list changed elsewhere announces it and withdraws the pending undo,
    // so the view shows just the service's list.
    service->otherDeviceSaves({"Bo", "Cy"});
    model->refresh();
    executor.runUntilIdle();
    EXPECT_EQ(model->message(), "Vocabulary updated.");
    EXPECT_FALSE(model->removed());
    EXPECT_EQ(model->visibleTerms(), (Terms{"Bo", "Cy"}));
    EXPECT_EQ(model->status(), (Model::Status{"Vocabulary updated.", false}));
}

TEST_F(VocabularyPageModelTest, ThreeConflictsKeepTheTypedTextAndSayWhatHappened) {
    load({"Ada"});
    // Every save is made stale, and the other device's term carries the revision so that each
    // change differs. After three attempts the rename stays open with its text, the conflict text
    // is shown on the row, and onSaved never runs.
    service->beforeSave = [](FakeVocabularyService& s) {
        s.otherDeviceSaves({"Ada", "Other " + std::to_string(s.revision)});
    };
    model->startEditing("Ada");
    model->setEditedText("Ada L.");
    model->commitEdit();
    executor.runUntilIdle();
    EXPECT_EQ(service->saves(), 3);
    EXPECT_EQ(model->failure(), "Vocabulary changed while saving. Your edit is still here; try again.");
    EXPECT_EQ(model->rowFailure("Ada"), model->failure());
    EXPECT_EQ(model->editing(), "Ada");
    EXPECT_EQ(model->editedText(), "Ada L.");
    EXPECT_EQ(savedCalls, 0);

    // The same beforeSave still makes every save stale, so this add also fails after three
    // conflicts and the draft is kept.
    model->setDraft("Bo");
    model->cancelEditing();
    model->add();
    executor.runUntilIdle();
    EXPECT_EQ(model->draft(), "Bo");
}

TEST_F(VocabularyPageModelTest, ImportAddsWhatFitsAndKeepsOfferingTheRest) {
    // Legacy terms already present in any case are not offered, so "nasa" is left out against
    // "NASA" and three remain.
    storeLegacy({"nasa", "Ada", "New 1", "New 2"});
    auto terms = numbered(48);
    terms.push_back("NASA");
    load(terms);
    EXPECT_EQ(model->legacyTerms(), (Terms{"Ada", "New 1", "New 2"})) << "«nasa» is already there as «NASA»";
    EXPECT_EQ(model->legacyNotice(), "3 terms from the on-device preview are still on this computer.");

    // Meanwhile another device spelled one of them differently: the import brings the old spelling.
    service->otherDeviceSaves(terms);
    // The model still holds the older list. The service now spells the first term in upper case,
    // and importing respells it to the legacy spelling without using a slot. Of 49 terms only one
    // slot is free, so New 1 fits and New 2 stays on offer.
    service->terms[0] = "ADA";
    model->importLegacyTerms();
    executor.runUntilIdle();
    EXPECT_EQ(model->terms()[0], "Ada");
    EXPECT_EQ(model->terms().back(), "New 1");
    EXPECT_EQ(model->terms().size(), 50u);
    EXPECT_EQ(model->legacyTerms(), Terms{"New 2"});
    EXPECT_EQ(model->message(), "Vocabulary is full. Some preview terms remain on this computer.");
    EXPECT_EQ(savedCalls, 1);

    // Removing a term frees a slot (onSaved runs a second time), so a second import adds the last
    // legacy term and clears the offer.
    model->remove("Term 2");
    executor.runUntilIdle();
    model->importLegacyTerms();
    executor.runUntilIdle();
    EXPECT_TRUE(model->legacyTerms().empty());
    EXPECT_EQ(model->message(), "Preview vocabulary imported.");
    EXPECT_EQ(savedCalls, 3);
}

TEST_F(VocabularyPageModelTest, UnreadableLegacyDataOffersNothing) {
    // Stored data that is not a valid vocabulary is ignored on this page: nothing is offered and
    // no failure is shown.
    defaults->setData("onDeviceVocabulary.v1", SettingsStore::Data{'[', '1'});
    load({"Ada"});
    EXPECT_TRUE(model->legacyTerms().empty());
    EXPECT_FALSE(model->failure());
}

TEST_F(VocabularyPageModelTest, AnAnswerAfterTheAccountChangedIsDropped) {
    // The held reload is answered only after isCurrentAccount turns false. The model drops that
    // answer, keeps its list, shows the unreachable text and stops working, and its next refresh
    // sends no request.
    load({"Ada"});
    service->otherDeviceSaves({"Other account's"});
    service->holdsAnswers = true;
    model->refresh();
    executor.runUntilIdle();
    currentAccount = false;
    service->release();
    executor.runUntilIdle();
    EXPECT_EQ(model->terms(), Terms{"Ada"});
    EXPECT_EQ(model->failure(), unreachable);
    EXPECT_FALSE(model->working());

    service->holdsAnswers = false;
    model->refresh();
    executor.runUntilIdle();
    EXPECT_EQ(service->loads(), 2) << "no request for an account the page was not opened for";
}

TEST_F(VocabularyPageModelTest, ErrorsBecomePageTexts) {
    struct Row {
        const char* name;
        std::exception_ptr error;
        std::string text;
    };
    // A conflict and the session-expired failure have their own texts. Transport, decoding and
    // cancellation errors all become the unreachable text.
    const Row rows[] = {
        {"conflict", std::make_exception_ptr(VocabularyUpdateError::conflict()),
         "Vocabulary changed while saving. Your edit is still here; try again."},
        {"session expired",
         std::make_exception_ptr(DictationFailure::message(std::string(VocabularyClient::sessionExpiredMessage))),
         "Your session expired. Sign in again."},
        {"network", std::make_exception_ptr(HttpError(HttpError::Kind::cannotConnect, "refused")), unreachable},
        {"decoding", std::make_exception_ptr(DecodingError("bad")), unreachable},
        {"cancellation", std::make_exception_ptr(CancellationError()), unreachable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Model::describe(row.error), row.text);
    }
}

TEST_F(VocabularyPageModelTest, AFailedFirstLoadOffersTryAgain) {
    struct Row {
        const char* name;
        std::function<void(VocabularyPageModelTest&)> arrange;
        std::string failure;
    };
    // A backend URL that does not parse and an endpoint the connection refuses get different
    // texts, and a failing token provider's own message is shown as it is.
    const Row rows[] = {
        {"a bad address", [](VocabularyPageModelTest& t) { t.baseURL = "not a url"; },
         "Check your backend URL in Development."},
        {"an invalid endpoint", [](VocabularyPageModelTest& t) { t.baseURL = "http://example.com"; },
         "Enter a valid session token and an HTTPS backend URL, or HTTP on localhost for development."},
        {"a refused token",
         [](VocabularyPageModelTest& t) {
             t.service->scripted.push_back(
                 FakeVocabularyService::json(401, R"({"code":"unauthorized","message":"expired"})"));
         },
         "Your session expired. Sign in again."},
        {"a network failure",
         [](VocabularyPageModelTest& t) {
             t.service->failNext = std::make_exception_ptr(HttpError(HttpError::Kind::timedOut, "slow"));
         },
         unreachable},
        {"a token provider that fails",
         [](VocabularyPageModelTest& t) {
             // The co_return makes this lambda a coroutine, so the throw happens inside the task's
             // body rather than when the provider is called.
             t.tokenProvider = []() -> Task<std::string> {
                 throw DictationFailure::message("Sign in again.");
                 co_return "";
             };
         },
         "Sign in again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Defaults are restored and a fresh service is made before arrange, because makeModel
        // captures whatever the fixture holds.
        baseURL = "https://vocabulary.example";
        tokenProvider = nullptr;
        service = std::make_shared<FakeVocabularyService>();
        row.arrange(*this);
        makeModel();
        model->refresh();
        executor.runUntilIdle();
        // A failed first load leaves the page unloaded, with loadFailed content and a failure
        // status.
        EXPECT_FALSE(model->loaded());
        EXPECT_EQ(model->content(), Model::Content::loadFailed);
        EXPECT_EQ(model->failure(), row.failure);
        EXPECT_TRUE(model->status() && model->status()->isFailure);
    }
}

TEST_F(VocabularyPageModelTest, ATokenProviderIsPreferredAndAskedBeforeEachAction) {
    int asked = 0;
    // With a provider, its token is used instead of the fixed one and is asked for before each
    // action: once for the load and once for the add, whose request carries the second token.
    tokenProvider = [&asked]() -> Task<std::string> { co_return "fresh-" + std::to_string(++asked); };
    makeModel();
    load({"Ada"});
    model->setDraft("Bo");
    model->add();
    executor.runUntilIdle();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(headerValue(service->requests.back().headers, "Authorization"), "Bearer fresh-2");
}

TEST_F(VocabularyPageModelTest, AnEmptyListInvitesTheFirstWord) {
    load({});
    // The counter shows the term count against the 50-term capacity; a draft of only white space
    // keeps add disabled.
    EXPECT_EQ(model->content(), Model::Content::empty);
    EXPECT_EQ(model->counterText(), "0 / 50");
    model->setDraft("   \n");
    EXPECT_FALSE(model->addButtonEnabled());
}

TEST_F(VocabularyPageModelTest, TheEditCounterCountsUtf16Units) {
    load({"Ada"});
    model->startEditing("Ada");
    // 78 units plus a two-unit emoji makes exactly 80; one more letter makes 81 and is too long.
    model->setEditedText(std::string(78, 'a') + "\U0001F600");
    EXPECT_EQ(model->editCounterText(), "80 / 80");
    EXPECT_FALSE(model->editTooLong());
    model->setEditedText(model->editedText() + "b");
    EXPECT_EQ(model->editCounterText(), "81 / 80");
    EXPECT_TRUE(model->editTooLong());
}

TEST_F(VocabularyPageModelTest, ANotificationFollowsEveryChange) {
    notifications = 0;
    model->setDraft("x");
    EXPECT_EQ(notifications, 1);
    // Setting the same draft again does not notify.
    model->setDraft("x");
    EXPECT_EQ(notifications, 1);
}

TEST_F(VocabularyPageModelTest, DroppingTheModelAbandonsItsRequest) {
    // Releasing the model while its load is held cancels the request, and the fake counts it as
    // abandoned.
    service->holdsAnswers = true;
    model->refresh();
    executor.runUntilIdle();
    model.reset();
    executor.runUntilIdle();
    EXPECT_EQ(service->abandoned, 1);
}

}  // namespace vocabulary_page_model_tests
