/*
 * Exercises the workspace window: its opening size and page, keeping typed text across page
 * switches, the page buttons and screen-reader toggles that change pages, the account and
 * vocabulary notes, the vocabulary page disabling itself during dictation, Tab reaching every
 * control by name, and layout at the minimum size with a large font. Each test builds a MainWindow
 * over the fixture's model. Some first run a dictation with listen and finish so the transcript
 * has text. Others pass the fixture's executor with a FakeVocabularyService so that the vocabulary
 * page lists terms after runUntilIdle.
 */
#include "UiApplication.h"

#include "app/ink/InkButton.h"
#include "app/pages/DictationPage.h"
#include "app/window/MainWindow.h"
#include "app/window/SidebarRow.h"
#include "core/dictation/ControllerFixture.h"
#include "core/vocabulary/FakeVocabularyService.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <map>
#include <vector>

namespace ovrin::testing {
namespace {

using namespace ovrin::app;

class WorkspaceWindow : public ControllerTest {
protected:
    QApplication& application = test::uiApplication();  // before any widget
};

// Gathers the text of every QLabel under page, nested ones included. Callers only test membership,
// so the order does not matter.
QStringList textsOn(QWidget& page) {
    QStringList texts;
    for (const auto* label : page.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

// Returns the first push button under parent whose text matches exactly, or null. Callers
// dereference the result unchecked, so the label must match the button's text exactly.
QPushButton* buttonNamed(QWidget& parent, const QString& text) {
    for (auto* button : parent.findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

TEST_F(WorkspaceWindow, OpensOnTheDictationPageAtItsSize) {
    MainWindow window(model, {}, {});
    EXPECT_EQ(window.windowTitle(), "Ovrin");
    EXPECT_EQ(window.size(), QSize(860, 620));
    EXPECT_EQ(window.minimumSize(), QSize(780, 520));
    EXPECT_EQ(window.currentPage(), WorkspacePage::dictation);
}

TEST_F(WorkspaceWindow, TextTypedIntoAPageSurvivesSwitchingAwayAndBack) {
    // Running a dictation before the window is built leaves this sentence in the transcript
    // editor.
    speech->finalText = "Meet Jon at noon.";
    listen(false);
    finish();
    MainWindow window(model, {}, {});
    auto* editor = window.dictationPage()->transcriptEditor();
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(" Bring the slides.");

    // Visiting two other pages before coming back checks that the same editor widget is kept,
    // compared by pointer below, along with its edited text.
    window.showPage(WorkspacePage::vocabulary);
    window.showPage(WorkspacePage::settings);
    EXPECT_EQ(window.currentPage(), WorkspacePage::settings);
    window.showPage(WorkspacePage::dictation);

    EXPECT_EQ(window.dictationPage()->transcriptEditor(), editor);
    EXPECT_EQ(editor->toPlainText(), "Meet Jon at noon. Bring the slides.");
}

TEST_F(WorkspaceWindow, ThePagesActionsSelectSettingsAndAccountAndBringingForwardSelectsDictation) {
    MainWindow window(model, {}, {});
    // Each button is found by its visible text on the dictation page. Each click moves the window
    // to another page, and bringForward brings it back to dictation.
    buttonNamed(*window.dictationPage(), "Set up")->click();
    EXPECT_EQ(window.currentPage(), WorkspacePage::settings);
    buttonNamed(*window.dictationPage(), "Sign in")->click();
    EXPECT_EQ(window.currentPage(), WorkspacePage::account);
    window.bringForward();
    EXPECT_EQ(window.currentPage(), WorkspacePage::dictation);
    window.close();
}

// Screen readers see the sidebar's rows as check boxes and use their toggle action, not a click.
TEST_F(WorkspaceWindow, ASidebarRowToggledByAScreenReaderShowsItsPageWithOnlyItsRowChecked) {
    MainWindow window(model, {}, {});
    const auto rows = window.findChildren<SidebarRow*>();
    // Drives every row for page through its accessibility action rather than click(). The
    // interface and action interface are used unchecked, so each SidebarRow must provide both.
    const auto toggle = [&](WorkspacePage page) {
        for (auto* row : rows)
            if (row->page() == page)
                QAccessible::queryAccessibleInterface(row)->actionInterface()->doAction(
                    QAccessibleActionInterface::toggleAction());
    };
    // Comparing against a one-element vector asserts that exactly one row is checked.
    const auto checkedRows = [&] {
        std::vector<WorkspacePage> checked;
        for (auto* row : rows)
            if (row->isChecked()) checked.push_back(row->page());
        return checked;
    };

    toggle(WorkspacePage::account);
    EXPECT_EQ(window.currentPage(), WorkspacePage::account);
    EXPECT_EQ(checkedRows(), std::vector{WorkspacePage::account});
    // The shown page's own row stays checked.
    toggle(WorkspacePage::account);
    EXPECT_EQ(window.currentPage(), WorkspacePage::account);
    EXPECT_EQ(checkedRows(), std::vector{WorkspacePage::account});
    // Toggling a different row must move the single check off the account row.
    toggle(WorkspacePage::vocabulary);
    EXPECT_EQ(window.currentPage(), WorkspacePage::vocabulary);
    EXPECT_EQ(checkedRows(), std::vector{WorkspacePage::vocabulary});
}

TEST_F(WorkspaceWindow, TheAccountPageSaysWhereTheVocabularyIsKept) {
    {
        // The inner scope destroys this window before the next one is built. With an empty note,
        // the account page shows the development session-token text.
        MainWindow development(model, {}, {});
        EXPECT_TRUE(textsOn(*development.pageArea(WorkspacePage::account))
                        .contains("This development build uses a session token. Configure it in Development."));
    }
    // With a storage note, the account page adds that there is no account, and the vocabulary page
    // shows the note unchanged.
    MainWindow local(model, "Your vocabulary is kept on this computer.", {});
    EXPECT_TRUE(textsOn(*local.pageArea(WorkspacePage::account))
                    .contains("Your vocabulary is kept on this computer. There is no account to sign in to."));
    EXPECT_TRUE(
        textsOn(*local.pageArea(WorkspacePage::vocabulary)).contains("Your vocabulary is kept on this computer."));
}

TEST_F(WorkspaceWindow, TheVocabularyWaitsWhileADictationRuns) {
    MainWindow window(model, "Your vocabulary is kept on this computer.", {});
    // The scroll area's widget is the page content whose labels are checked.
    auto* vocabulary = window.pageArea(WorkspacePage::vocabulary)->widget();
    listen(false);
    // Only the first label is checked, so the page must have at least one. It is disabled after
    // listen and enabled again after finish.
    EXPECT_FALSE(vocabulary->findChildren<QLabel*>().front()->isEnabled());
    finish();
    EXPECT_TRUE(vocabulary->findChildren<QLabel*>().front()->isEnabled());
}

// The names Tab stops at, from the window round to itself: a control's accessible name, else its
// text, else its class, so that a control without a name shows up as one.
QStringList tabStops(QWidget& window) {
    QStringList reached;
    QWidget* widget = &window;
    // The 400-step cap ends the walk even if the focus chain never returns to window.
    for (int step = 0; step < 400; ++step) {
        widget = widget->nextInFocusChain();
        if (widget == &window) break;
        // Skips widgets Tab would not land on: hidden ones, disabled ones, and those whose focus
        // policy lacks TabFocus.
        if (!widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
        QString name = widget->accessibleName();
        // Widgets without a text property give an empty string here and fall through to their
        // class name.
        if (name.isEmpty()) name = widget->property("text").toString();
        if (name.isEmpty()) name = QStringLiteral("unnamed ") + widget->metaObject()->className();
        reached << name;
    }
    return reached;
}

TEST_F(WorkspaceWindow, TabReachesTheSidebarAndEveryPagesControlsByName) {
    speech->finalText = "Meet Jon at noon.";
    listen(false);
    finish();
    auto service = std::make_shared<FakeVocabularyService>();
    service->terms = {"Jon", "NASA"};
    // The fake service's two terms give the vocabulary page the per-term Edit and Remove controls
    // listed below.
    MainWindow window(model, {}, {}, {.version = "0.1.0"}, {&executor, service});
    window.show();
    // Each list holds only controls that must be reached. Extra stops are allowed, so checks use
    // contains, and the account page is checked only through the sidebar names.
    const std::map<WorkspacePage, QStringList> expected{
        {WorkspacePage::dictation, {"Dictation transcript", "Record here", "Copy", "Copy the original wording"}},
        {WorkspacePage::vocabulary,
         {"Vocabulary", "New vocabulary term", "Refresh vocabulary", "Edit Jon", "Remove Jon", "Edit NASA"}},
        {WorkspacePage::settings, {"Settings", "Dictation key", "Clean up my words"}},
    };
    for (const auto& [page, controls] : expected) {
        window.showPage(page);
        // Lets the vocabulary load finish and pending show and layout events apply before the
        // focus chain is walked.
        executor.runUntilIdle();
        QApplication::processEvents();
        const QStringList reached = tabStops(window);
        for (const auto* sidebar : {"Dictation", "Vocabulary", "Settings", "Account"})
            EXPECT_TRUE(reached.contains(sidebar)) << sidebar << " in " << reached.join(", ").toStdString();
        for (const auto& control : controls)
            EXPECT_TRUE(reached.contains(control)) << control.toStdString() << " in " << reached.join(", ").toStdString();
        // Any stop without an accessible name or text carries the unnamed prefix from tabStops and
        // fails here.
        for (const auto& name : reached) EXPECT_FALSE(name.startsWith("unnamed")) << name.toStdString();
    }
    window.close();
}

TEST_F(WorkspaceWindow, AtItsSmallestWithALargeFontThePagesScrollDownButFitAcross) {
    speech->finalText = "Meet Jon at noon on Thursday, and bring the slides from the quarterly review.";
    listen(false);
    finish();
    // The original font is restored after the block, once the window has been destroyed.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPixelSize(20);
    QApplication::setFont(large);
    {
        auto service = std::make_shared<FakeVocabularyService>();
        service->terms = {"Jon", "NASA", "Dr. Okonkwo", "Kubernetes"};
        MainWindow window(model, {}, {}, {.version = "0.1.0"}, {&executor, service});
        // Sizing to the window's minimum constants tests the tightest layout the window allows.
        window.resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
        window.show();
        for (const auto page : allWorkspacePages) {
            window.showPage(page);
            executor.runUntilIdle();
            QApplication::processEvents();
            auto* area = window.pageArea(page);
            // Each page's minimum width hint must fit its viewport, so no page needs horizontal
            // scrolling.
            EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width()) << pageTitle(page);
        }
        window.showPage(WorkspacePage::dictation);
        QApplication::processEvents();
        // A positive scroll range shows the long transcript at this font overflows vertically and
        // scrolls instead.
        EXPECT_GT(window.pageArea(WorkspacePage::dictation)->verticalScrollBar()->maximum(), 0);
        window.close();
    }
    QApplication::setFont(before);
}

}  // namespace
}  // namespace ovrin::testing
