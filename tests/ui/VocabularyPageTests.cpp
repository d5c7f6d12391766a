/*
 * Builds the vocabulary page over a fake vocabulary service and a manual executor, and checks what
 * it shows and does. The checks cover the title and counts, adding, editing, removing and undoing
 * terms, search, the full list, loading and failure states, importing terms kept on the computer,
 * reloading on activation, and Tab reach. Page actions finish only after settle drains the
 * executor and Qt's pending events, so tests settle between acting and checking. Helpers find
 * widgets by text, accessible name or object name, counting only those visible within the page.
 */
#include "app/pages/VocabularyPage.h"

#include "UiApplication.h"
#include "app/ink/InkLabel.h"
#include "core/async/ManualExecutor.h"
#include "core/settings/MemorySettingsStore.h"
#include "core/vocabulary/FakeVocabularyService.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <memory>

namespace ovrin::testing {
namespace {

using namespace ovrin::app;
using Terms = std::vector<std::string>;

class VocabularyPageTest : public ::testing::Test {
public:
    void SetUp() override { test::uiApplication(); }

    // Seeds the fake service before the page is built, then activates the page and settles so the
    // first load has finished. onSaved counts each save the page reports.
    std::unique_ptr<VocabularyPage> makePage(Terms terms) {
        service->terms = std::move(terms);
        VocabularyPageModel::Inputs inputs;
        inputs.transport = service;
        inputs.baseURL = "https://vocabulary.example";
        inputs.token = "token";
        inputs.onSaved = [this] { ++saved; };
        inputs.defaults = defaults;
        auto page = std::make_unique<VocabularyPage>(executor, std::move(inputs));
        page->resize(640, 900);
        page->setActive(true);
        settle();
        return page;
    }

    // Runs the executor, then processes Qt events, then runs the executor again, so work posted
    // from event handlers in the middle step also completes.
    void settle() {
        executor.runUntilIdle();
        QCoreApplication::processEvents();
        executor.runUntilIdle();
    }

    static QList<QLabel*> labelsWithText(const QWidget& page, const QString& text) {
        QList<QLabel*> found;
        for (auto* label : page.findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(&page)) found << label;
        return found;
    }
    static bool shows(const QWidget& page, const QString& text) { return !labelsWithText(page, text).isEmpty(); }
    // Matches either the visible title or the accessible name, since the Edit and Remove buttons
    // of a row are found by a name such as "Edit Ada".
    static QAbstractButton* button(const QWidget& page, const QString& titleOrName) {
        for (auto* button : page.findChildren<QAbstractButton*>())
            if ((button->text() == titleOrName || button->accessibleName() == titleOrName) &&
                button->isVisibleTo(&page))
                return button;
        return nullptr;
    }
    static QLineEdit* field(const QWidget& page, const QString& accessibleName) {
        for (auto* field : page.findChildren<QLineEdit*>())
            if (field->accessibleName() == accessibleName && field->isVisibleTo(&page)) return field;
        return nullptr;
    }
    // setText does not emit textEdited, which only user edits raise, so the signal is emitted by
    // hand to reach the page's handler.
    static void type(QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->textEdited(text);
    }
    // The visible terms of the list, top to bottom.
    static QStringList rowTerms(const QWidget& page) {
        QStringList terms;
        for (auto* row : page.findChildren<QWidget*>()) {
            if (!row->isVisibleTo(&page)) continue;
            if (row->objectName() != "termRow" && row->objectName() != "removedRow") continue;
            terms << row->findChild<QLabel*>()->text();
        }
        return terms;
    }

    async::ManualExecutor executor;
    std::shared_ptr<FakeVocabularyService> service = std::make_shared<FakeVocabularyService>();
    std::shared_ptr<MemorySettingsStore> defaults = std::make_shared<MemorySettingsStore>();
    int saved = 0;
};

TEST_F(VocabularyPageTest, TheTitleComesFirstInTheLargeSerifStyle) {
    const auto page = makePage({"Ada"});
    auto* title = page->findChild<InkHeading*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Vocabulary");
    EXPECT_EQ(title->font().pixelSize(), 26);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
    EXPECT_NE(page->findChild<QScrollArea*>(), nullptr);
    EXPECT_TRUE(shows(*page, "Names and terms Ovrin should always write your way."));
    EXPECT_TRUE(shows(*page,
                      "Ovrin also learns the words you correct right after dictating. Terms save to your "
                      "account; your speech stays on this computer."));
    // The count shows terms in use against the limit of 50.
    EXPECT_TRUE(shows(*page, "1 / 50"));
}

TEST_F(VocabularyPageTest, AddingATermShowsItSortedAndClearsTheField) {
    const auto page = makePage({"Cy", "Ada"});
    auto* add = field(*page, "New vocabulary term");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->placeholderText(), "Add a name, company, or term");
    // Add stays disabled until the field has text.
    EXPECT_FALSE(button(*page, "Add")->isEnabled());
    type(add, "Bo");
    EXPECT_TRUE(button(*page, "Add")->isEnabled());
    emit add->returnPressed();
    settle();
    // Rows come back sorted, whatever order the service held them in.
    EXPECT_EQ(rowTerms(*page), (QStringList{"Ada", "Bo", "Cy"}));
    EXPECT_EQ(add->text(), "");
    EXPECT_TRUE(shows(*page, "Term added."));
    EXPECT_EQ(saved, 1);
}

TEST_F(VocabularyPageTest, RowsCarryTheirTooltipsAndNames) {
    const auto page = makePage({"Ada"});
    auto* edit = button(*page, "Edit Ada");
    auto* remove = button(*page, "Remove Ada");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(edit->toolTip(), "Edit term");
    EXPECT_EQ(remove->toolTip(), "Remove term");
    EXPECT_EQ(button(*page, "Refresh vocabulary")->toolTip(), "Refresh vocabulary");
}

TEST_F(VocabularyPageTest, RemovingStrikesTheRowAndUndoRestoresIt) {
    const auto page = makePage({"Ada", "Bo"});
    button(*page, "Remove Ada")->click();
    settle();
    // Removing keeps the row in place, struck out and offering an undo, rather than dropping it.
    EXPECT_EQ(rowTerms(*page), (QStringList{"Ada", "Bo"}));
    auto* struck = page->findChild<QWidget*>("removedRow");
    ASSERT_NE(struck, nullptr);
    EXPECT_TRUE(struck->findChild<QLabel*>()->font().strikeOut());
    EXPECT_TRUE(shows(*page, "Removed"));
    button(*page, "Undo")->click();
    settle();
    EXPECT_TRUE(shows(*page, "Term restored."));
    // Undo adds the term back at the end of the service's list, even though the page shows rows
    // sorted.
    EXPECT_EQ(service->terms, (Terms{"Bo", "Ada"}));
}

TEST_F(VocabularyPageTest, EditingARowSavesOrCancelsWithEscape) {
    const auto page = makePage({"Ada", "Bo"});
    button(*page, "Edit Ada")->click();
    settle();
    auto* edit = field(*page, "Edit Ada");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->placeholderText(), "Word or phrase");
    // "3 / 80" counts the characters of the edited term "Ada" against its limit.
    EXPECT_TRUE(shows(*page, "3 / 80"));
    EXPECT_FALSE(button(*page, "Edit Bo")->isEnabled()) << "another row is being edited";
    EXPECT_FALSE(button(*page, "Refresh vocabulary")->isEnabled());
    type(edit, "bo");
    button(*page, "Save term")->click();
    settle();
    // A match that differs only in case counts as a duplicate. The error shows on the row, and
    // nothing is saved.
    EXPECT_TRUE(shows(*page, "That term is already in your vocabulary."));
    EXPECT_NE(page->findChild<QWidget*>("rowFailure"), nullptr);
    EXPECT_EQ(service->saves(), 0);

    edit = field(*page, "Edit Ada");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape sent to the edit field cancels the edit, removes the field and enables the other rows
    // again.
    QCoreApplication::sendEvent(edit, &escape);
    settle();
    EXPECT_EQ(field(*page, "Edit Ada"), nullptr);
    EXPECT_TRUE(button(*page, "Edit Bo")->isEnabled());

    button(*page, "Edit Ada")->click();
    settle();
    type(field(*page, "Edit Ada"), "Ada L.");
    emit field(*page, "Edit Ada")->returnPressed();
    settle();
    EXPECT_EQ(rowTerms(*page), (QStringList{"Ada L.", "Bo"}));
    EXPECT_TRUE(shows(*page, "Term updated."));
}

TEST_F(VocabularyPageTest, SearchAppearsPastEightTermsAndSaysWhenNothingMatches) {
    // Eight terms show no search field, and a ninth term brings it.
    const auto few = makePage({"A", "B", "C", "D", "E", "F", "G", "H"});
    EXPECT_EQ(field(*few, "Find a vocabulary term"), nullptr);

    const auto page = makePage({"A", "B", "C", "D", "E", "F", "G", "H", "Ida"});
    auto* search = field(*page, "Find a vocabulary term");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), "Find a term");
    EXPECT_EQ(button(*page, "Clear search"), nullptr);
    // Matching ignores case, so "ID" finds "Ida".
    type(search, "ID");
    EXPECT_EQ(rowTerms(*page), QStringList{"Ida"});
    type(search, "zzz");
    EXPECT_TRUE(shows(*page, "No matching terms"));
    // "Show all terms" clears the search text and lists all nine terms again.
    button(*page, "Show all terms")->click();
    EXPECT_EQ(rowTerms(*page).size(), 9);
    EXPECT_EQ(search->text(), "");
}

TEST_F(VocabularyPageTest, AFullListDisablesAddingAndSaysSo) {
    Terms terms;
    for (int i = 1; i <= 50; ++i) terms.push_back("Term " + std::to_string(i));
    const auto page = makePage(terms);
    type(field(*page, "New vocabulary term"), "More");
    EXPECT_FALSE(button(*page, "Add")->isEnabled());
    EXPECT_TRUE(shows(*page, "All 50 spaces are in use. Remove a term to add another."));
    // A full list still allows removing a term.
    EXPECT_TRUE(button(*page, "Remove Term 3")->isEnabled());
}

TEST_F(VocabularyPageTest, ContentStatesFromLoadingToEmpty) {
    // Holding answers keeps the first load pending, so the loading state can be seen before
    // release delivers the queued failure.
    service->holdsAnswers = true;
    const auto page = makePage({});
    EXPECT_TRUE(shows(*page, "Loading your vocabulary…"));
    service->failNext = std::make_exception_ptr(std::runtime_error("down"));
    service->release();
    settle();
    EXPECT_TRUE(shows(*page, "Your vocabulary couldn’t be loaded."));
    EXPECT_TRUE(shows(*page, "Couldn’t reach your vocabulary. Your changes haven’t been saved. Try again."));
    // While the load has failed, the add field is disabled.
    EXPECT_FALSE(field(*page, "New vocabulary term")->isEnabled());

    service->holdsAnswers = false;
    // Retrying with answers no longer held loads the empty list and shows the empty state.
    button(*page, "Try again")->click();
    settle();
    EXPECT_TRUE(shows(*page, "A place for your words."));
    EXPECT_TRUE(shows(*page, "Add a name you use often. Ovrin also picks up words you correct right after dictating."));
    EXPECT_TRUE(field(*page, "New vocabulary term")->isEnabled());
}

TEST_F(VocabularyPageTest, LegacyTermsAreOfferedForImport) {
    const std::string json = R"({"terms":["Ada","Old"],"revision":0})";
    // Terms from the on-device preview sit in the defaults store as JSON under their own key.
    defaults->setData("onDeviceVocabulary.v1", SettingsStore::Data(json.begin(), json.end()));
    const auto page = makePage({"ada"});
    // Only "Old" is counted, because "Ada" matches the account's "ada" when case is ignored.
    EXPECT_TRUE(shows(*page, "1 terms from the on-device preview are still on this computer."));
    button(*page, "Import into this account")->click();
    settle();
    EXPECT_TRUE(shows(*page, "Preview vocabulary imported."));
    EXPECT_EQ(button(*page, "Import into this account"), nullptr);
    // The import appends only the new term to the service's list.
    EXPECT_EQ(service->terms, (Terms{"ada", "Old"}));
}

TEST_F(VocabularyPageTest, BecomingActiveAgainReloads) {
    const auto page = makePage({"Ada"});
    page->setActive(false);
    service->otherDeviceSaves({"Ada", "Bo"});
    page->setActive(true);
    settle();
    // Becoming active again loads a second time and reports the change made elsewhere.
    EXPECT_EQ(service->loads(), 2);
    EXPECT_TRUE(shows(*page, "Vocabulary updated."));
}

TEST_F(VocabularyPageTest, EveryControlIsReachableWithTab) {
    const std::string json = R"({"terms":["Old"],"revision":0})";
    // Legacy terms and nine account terms make the import button and the search field appear, so
    // those controls are checked too.
    defaults->setData("onDeviceVocabulary.v1", SettingsStore::Data(json.begin(), json.end()));
    const auto page = makePage({"A", "B", "C", "D", "E", "F", "G", "H", "I"});
    // Only visible buttons and fields are checked, and each must take Tab focus.
    for (auto* control : page->findChildren<QAbstractButton*>()) {
        if (!control->isVisibleTo(page.get())) continue;
        SCOPED_TRACE(control->accessibleName().toStdString() + control->text().toStdString());
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus);
    }
    for (auto* control : page->findChildren<QLineEdit*>()) {
        if (!control->isVisibleTo(page.get())) continue;
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus);
    }
}

}  // namespace
}  // namespace ovrin::testing
