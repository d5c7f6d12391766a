#include "UiApplication.h"

#include "app/ink/InkButton.h"
#include "app/pages/DictationPage.h"
#include "app/window/MainWindow.h"
#include "core/dictation/ControllerFixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

namespace ovrin::testing {
namespace {

using namespace ovrin::app;

class WorkspaceWindow : public ControllerTest {
protected:
    QApplication& application = test::uiApplication();  // before any widget
};

QStringList textsOn(QWidget& page) {
    QStringList texts;
    for (const auto* label : page.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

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
    speech->finalText = "Meet Jon at noon.";
    listen(false);
    finish();
    MainWindow window(model, {}, {});
    auto* editor = window.dictationPage()->transcriptEditor();
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(" Bring the slides.");

    window.showPage(WorkspacePage::vocabulary);
    window.showPage(WorkspacePage::settings);
    EXPECT_EQ(window.currentPage(), WorkspacePage::settings);
    window.showPage(WorkspacePage::dictation);

    EXPECT_EQ(window.dictationPage()->transcriptEditor(), editor);
    EXPECT_EQ(editor->toPlainText(), "Meet Jon at noon. Bring the slides.");
}

TEST_F(WorkspaceWindow, ThePagesActionsSelectSettingsAndAccountAndBringingForwardSelectsDictation) {
    MainWindow window(model, {}, {});
    buttonNamed(*window.dictationPage(), "Set up")->click();
    EXPECT_EQ(window.currentPage(), WorkspacePage::settings);
    buttonNamed(*window.dictationPage(), "Sign in")->click();
    EXPECT_EQ(window.currentPage(), WorkspacePage::account);
    window.bringForward();
    EXPECT_EQ(window.currentPage(), WorkspacePage::dictation);
    window.close();
}

TEST_F(WorkspaceWindow, TheAccountPageSaysWhereTheVocabularyIsKept) {
    {
        MainWindow development(model, {}, {});
        EXPECT_TRUE(textsOn(*development.pageArea(WorkspacePage::account))
                        .contains("This development build uses a session token. Configure it in Development."));
    }
    MainWindow local(model, "Your vocabulary is kept on this computer.", {});
    EXPECT_TRUE(textsOn(*local.pageArea(WorkspacePage::account))
                    .contains("Your vocabulary is kept on this computer. There is no account to sign in to."));
    EXPECT_TRUE(
        textsOn(*local.pageArea(WorkspacePage::vocabulary)).contains("Your vocabulary is kept on this computer."));
}

TEST_F(WorkspaceWindow, TheVocabularyWaitsWhileADictationRuns) {
    MainWindow window(model, "Your vocabulary is kept on this computer.", {});
    auto* vocabulary = window.pageArea(WorkspacePage::vocabulary)->widget();
    listen(false);
    EXPECT_FALSE(vocabulary->findChildren<QLabel*>().front()->isEnabled());
    finish();
    EXPECT_TRUE(vocabulary->findChildren<QLabel*>().front()->isEnabled());
}

TEST_F(WorkspaceWindow, TabReachesTheSidebarAndThePagesControls) {
    speech->finalText = "Meet Jon at noon.";
    listen(false);
    finish();
    MainWindow window(model, {}, {});
    window.show();
    QStringList reached;
    QWidget* widget = &window;
    for (int step = 0; step < 200; ++step) {
        widget = widget->nextInFocusChain();
        if (widget == &window) break;
        if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
        reached << (widget->accessibleName().isEmpty() ? widget->property("text").toString()
                                                       : widget->accessibleName());
    }
    for (const auto* expected : {"Dictation", "Vocabulary", "Settings", "Account", "Dictation transcript",
                                 "Record here", "Copy", "Copy the original wording"})
        EXPECT_TRUE(reached.contains(expected)) << expected << " in " << reached.join(", ").toStdString();
    window.close();
}

TEST_F(WorkspaceWindow, AtItsSmallestWithALargeFontThePagesScrollDownButFitAcross) {
    speech->finalText = "Meet Jon at noon on Thursday, and bring the slides from the quarterly review.";
    listen(false);
    finish();
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPixelSize(20);
    QApplication::setFont(large);
    {
        MainWindow window(model, "Your vocabulary is kept on this computer.", {});
        window.resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
        window.show();
        for (const auto page : allWorkspacePages) {
            window.showPage(page);
            QApplication::processEvents();
            auto* area = window.pageArea(page);
            EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width()) << pageTitle(page);
        }
        window.showPage(WorkspacePage::dictation);
        QApplication::processEvents();
        EXPECT_GT(window.pageArea(WorkspacePage::dictation)->verticalScrollBar()->maximum(), 0);
        window.close();
    }
    QApplication::setFont(before);
}

}  // namespace
}  // namespace ovrin::testing
