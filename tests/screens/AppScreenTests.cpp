// The tray item's menu and the main window as the X server shows them, kept as pictures when
// OVRIN_SCREENSHOT_DIR names a folder. The desktop and the application object come from the
// overlay's pictures in this suite.
#include "ScreenPictures.h"
#include "support/QtEventLoop.h"

#include "app/pages/DictationPage.h"
#include "app/tray/TrayItem.h"
#include "app/window/MainWindow.h"
#include "core/dictation/ControllerFixture.h"
#include "core/vocabulary/FakeVocabularyService.h"
#include "support/FakeAccountSession.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace ovrin::testing {
namespace {

using namespace std::chrono_literals;
using namespace ovrin::app;
using test::distinctColours;
using test::photograph;
using test::pictureFolder;
using test::usePalette;

QStringList visibleTitles(const QMenu& menu) {
    QStringList titles;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator()) titles << action->text() + (action->isEnabled() ? "" : " (off)");
    return titles;
}

class AppScreens : public ControllerTest {};

TEST_F(AppScreens, TheTrayMenuOffersTheDictationCommands) {
    speech->finalText = "Meet Jon at noon.";
    listen(false);
    finish();
    TrayItem tray(model, TrayItem::Actions{[] {}, [] {}});
    EXPECT_EQ(visibleTitles(*tray.menu()),
              (QStringList{QString::fromStdString(model->phase()) + " (off)", "Open Ovrin", "Copy last result",
                           "Quit Ovrin"}));

    tray.menu()->popup(QPoint(900, 40));
    const auto picture = photograph(*tray.menu(), tray.menu()->geometry().adjusted(-8, -8, 8, 8));
    EXPECT_GT(distinctColours(picture), 4) << "the menu drew nothing";
    picture.save(QString::fromStdString((pictureFolder() / "tray-menu.png").string()));
    tray.menu()->hide();

    // While the microphone is open the menu can finish or cancel the dictation.
    listen();
    EXPECT_EQ(visibleTitles(*tray.menu()),
              (QStringList{"Listening (off)", "Open Ovrin", "Finish dictation", "Cancel dictation", "Copy last result",
                           "Quit Ovrin"}));
    tray.menu()->popup(QPoint(900, 40));
    photograph(*tray.menu(), tray.menu()->geometry().adjusted(-8, -8, 8, 8))
        .save(QString::fromStdString((pictureFolder() / "tray-menu-recording.png").string()));
    tray.menu()->hide();
}

class WorkspaceScreens : public ControllerTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        usePalette(false);
        ControllerTest::TearDown();
    }

    // The controller's clock brought to the real one, `ago` behind it, so that the levels given
    // afterwards end about now and the meter draws them.
    void keepRealTime(std::chrono::milliseconds ago) {
        const auto target = std::chrono::system_clock::now() - ago;
        if (target > executor.wallNow())
            executor.advance(std::chrono::duration_cast<async::Duration>(target - executor.wallNow()));
    }

    // Three seconds of speech with pauses, as the microphone reports it.
    void speak() {
        for (int buffer = 0; buffer < 36; ++buffer) {
            const float swing = buffer % 12 < 7 ? 0.55f + 0.4f * static_cast<float>(buffer % 3) / 2 : 0.05f;
            microphone->reportLevels({swing, swing * 0.8f, swing, swing * 0.7f}, 0.085);
            executor.advance(std::chrono::milliseconds(85));
        }
    }

    QImage photographWindow(MainWindow& window, const std::string& name) {
        window.move(40, 40);
        window.show();
        // The frame is known once the window manager has decorated the window; what activating it
        // set off (a vocabulary reload) has settled by the second picture.
        photograph(window, window.frameGeometry());
        executor.runUntilIdle();
        const auto picture = photograph(window, window.frameGeometry());
        const auto file = name + (GetParam() ? "-dark" : "") + ".png";
        picture.save(QString::fromStdString((pictureFolder() / file).string()));
        return picture;
    }
};

TEST_P(WorkspaceScreens, TheDictationPageWithAResult) {
    usePalette(GetParam());
    // As the program does: a desktop that names no icon theme still has Adwaita.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    speech->finalText = "Meet Jon at noon on Thursday, and bring the slides from the quarterly review.";
    listen(false);
    finish();
    MainWindow window(model, "Your vocabulary is kept on this computer.", {});
    EXPECT_EQ(window.windowTitle(), "Ovrin");
    EXPECT_EQ(window.size(), QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
    test::spinEventLoopUntil([&] { return window.dictationPage()->dryness() == 1; }, 3s);
    EXPECT_GT(distinctColours(photographWindow(window, "workspace-dictation")), 4);
}

TEST_P(WorkspaceScreens, TheDictationPageWhileListening) {
    usePalette(GetParam());
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    keepRealTime(std::chrono::milliseconds(3200));
    MainWindow window(model, "Your vocabulary is kept on this computer.", {});
    listen(false);
    speech->reportPartial("Meet Jon at noon on Thursday");
    executor.runUntilIdle();
    speech->reportPartial("Meet Jon at noon on Thursday, and bring the slides");
    executor.runUntilIdle();
    speak();
    EXPECT_GT(distinctColours(photographWindow(window, "workspace-listening")), 4);
}

TEST_P(WorkspaceScreens, TheVocabularyPageWithTerms) {
    usePalette(GetParam());
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    auto service = std::make_shared<FakeVocabularyService>();
    service->terms = {"Jon", "NASA", "Kubernetes", "Siobhán", "PostgreSQL", "Dr. Okonkwo"};
    MainWindow window(model, {}, {}, {}, {&executor, service});
    window.showPage(WorkspacePage::vocabulary);
    window.move(40, 40);
    window.show();
    test::spinEventLoopUntil(
        [&] {
            executor.runUntilIdle();
            return window.vocabularyPage()->model().content() == VocabularyPageModel::Content::rows &&
                   !window.vocabularyPage()->model().working();
        },
        3s);
    EXPECT_GT(distinctColours(photographWindow(window, "workspace-vocabulary")), 4);
}

TEST_P(WorkspaceScreens, TheAccountPageAskingForTheCodeAndSignedIn) {
    usePalette(GetParam());
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    auto account = std::make_shared<FakeAccountSession>();
    model->connectAccount(account);
    executor.runUntilIdle();
    MainWindow window(model, {}, {}, {}, {&executor, std::make_shared<FakeVocabularyService>()}, account);
    window.showPage(WorkspacePage::account);
    for (auto* field : window.pageArea(WorkspacePage::account)->findChildren<QLineEdit*>()) {
        if (field->accessibleName() != "Email address") continue;
        field->setText("jo@example.com");
        emit field->textEdited(field->text());
        emit field->returnPressed();
    }
    executor.runUntilIdle();
    EXPECT_GT(distinctColours(photographWindow(window, "workspace-account-code")), 4);

    account->signIn("jo@example.com");
    executor.runUntilIdle();
    EXPECT_GT(distinctColours(photographWindow(window, "workspace-account")), 4);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, WorkspaceScreens, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace ovrin::testing
