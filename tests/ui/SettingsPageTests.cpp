/*
 * Builds the settings page over the dictation model of the controller fixture and checks how its
 * controls follow and change that model. The checks cover the shortcut picker with its Fn and
 * AltGr notes, the permission rows, the cleanup switch, the development and transcription server
 * fields, and the accessibility of headings and controls. Some changes made through a control
 * reach the model only after the fixture's manual executor runs, so those tests call runUntilIdle
 * between acting and checking. Static helpers find widgets by text, title or accessible name
 * rather than by object name.
 */
#include "app/pages/SettingsPage.h"

#include "UiApplication.h"
#include "app/ink/InkLabel.h"
#include "app/ink/InkSwitch.h"
#include "app/ink/PermissionState.h"
#include "core/common/PlatformTexts.h"
#include "core/ui/SettingsChoices.h"
#include "core/dictation/ControllerFixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <memory>

namespace ovrin::testing {
namespace {

using namespace ovrin::app;

// Converts UTF-8 text with its explicit length, so a string_view need not end in a null byte.
QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

class SettingsPageTest : public ControllerTest {
protected:
    int soundSettingsOpened = 0;

    // The application must exist before the base setup and any page are built.
    void SetUp() override {
        test::uiApplication();
        ControllerTest::SetUp();
    }

    std::unique_ptr<SettingsPage> makePage(SettingsPage::Environment environment = {}) {
        // A caller's own sound settings action is kept. Otherwise the default action only counts
        // clicks on the sound settings button.
        if (!environment.openSoundSettings) environment.openSoundSettings = [this] { ++soundSettingsOpened; };
        return std::make_unique<SettingsPage>(model, std::move(environment));
    }

    static QLabel* labelWithText(const QWidget& page, const QString& text) {
        for (auto* label : page.findChildren<QLabel*>())
            if (label->text() == text) return label;
        return nullptr;
    }
    // nth picks among buttons with the same title, in findChildren order, with zero as the first.
    // The post-decrement counts down only on title matches.
    static QPushButton* buttonTitled(const QWidget& page, const QString& title, int nth = 0) {
        for (auto* button : page.findChildren<QPushButton*>())
            if (button->text() == title && nth-- == 0) return button;
        return nullptr;
    }
    static QStringList choices(const QComboBox& picker) {
        QStringList titles;
        for (int i = 0; i < picker.count(); ++i) titles << picker.itemText(i);
        return titles;
    }
    // The controls a keyboard user reaches with Tab.
    static QList<QWidget*> controls(const QWidget& page) {
        QList<QWidget*> found;
        // Keeps widgets that take Tab focus and belong to the page's own window. The scroll area
        // and its scroll bars are left out, so only the page's own controls count.
        for (auto* widget : page.findChildren<QWidget*>())
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->window() == &page &&
                !qobject_cast<QScrollArea*>(widget) && !qobject_cast<QScrollBar*>(widget))
                found << widget;
        return found;
    }
    static QString accessibleName(QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // Asks the accessibility interface rather than the widget, so a name reported through the
        // interface counts too. Returns an empty string when there is no interface.
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }
    static QLineEdit* fieldNamed(const QWidget& page, const QString& name) {
        for (auto* field : page.findChildren<QLineEdit*>())
            if (accessibleName(field) == name) return field;
        return nullptr;
    }
};

TEST_F(SettingsPageTest, ChoosingFnShowsItsGuidanceAtOnceAndListensForTheNewKey) {
    model->setShortcut(ShortcutChoice::rightOption);
    // With Fn observable, the picker lists Fn first even though Right Alt is stored.
    const auto page = makePage({.fnKeyObservable = true});
    auto* picker = page->findChild<QComboBox*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(choices(*picker), (QStringList{"Fn", "Right Alt", "Control + Alt + Space"}));
    EXPECT_EQ(picker->currentText(), "Right Alt");
    QLabel* guidance = labelWithText(*page, qText(PlatformTexts::fnKeyGuidance));
    ASSERT_NE(guidance, nullptr);
    // isVisibleTo judges visibility relative to the page, which is never shown here.
    EXPECT_FALSE(guidance->isVisibleTo(page.get()));

    const int startsBefore = shortcuts->starts;
    picker->setCurrentIndex(picker->findText("Fn"));
    // Running the executor lets the model store the key and start listening again. The starts
    // counter shows exactly one new start.
    executor.runUntilIdle();

    EXPECT_TRUE(guidance->isVisibleTo(page.get()));
    EXPECT_EQ(model->shortcut(), ShortcutChoice::fn);
    EXPECT_EQ(settings->text(DictationModel::shortcutKey), "fn");
    EXPECT_EQ(shortcuts->starts, startsBefore + 1);
}

TEST_F(SettingsPageTest, TheMouseWheelOverThePickerLeavesTheKeyAlone) {
    model->setShortcut(ShortcutChoice::rightOption);
    const auto page = makePage({.fnKeyObservable = true});
    auto* picker = page->findChild<QComboBox*>();
    const QPointF centre = QRectF(picker->rect()).center();
    // A downward wheel notch of 120 over the picker. A QComboBox normally steps its selection on
    // the wheel, and the test checks that both the choice and the model stay unchanged.
    QWheelEvent wheel(centre, picker->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(picker, &wheel);
    EXPECT_EQ(model->shortcut(), ShortcutChoice::rightOption);
    EXPECT_EQ(picker->currentText(), "Right Alt");
}

TEST_F(SettingsPageTest, FnIsOfferedOnlyWhereADeviceReportsItUnlessItIsTheStoredKey) {
    model->setShortcut(ShortcutChoice::rightOption);
    const auto withoutFn = makePage({.fnKeyObservable = false});
    // Without a device that reports Fn, the picker offers only the two other keys.
    EXPECT_EQ(choices(*withoutFn->findChild<QComboBox*>()), (QStringList{"Right Alt", "Control + Alt + Space"}));

    // The stored Fn stays chosen: opening the page changes nothing.
    model->setShortcut(ShortcutChoice::fn);
    // A stored Fn keeps its place even on a device that doesn't report it, so opening the page
    // never replaces the stored choice.
    const auto storedFn = makePage({.fnKeyObservable = false});
    auto* picker = storedFn->findChild<QComboBox*>();
    EXPECT_EQ(choices(*picker), (QStringList{"Fn", "Right Alt", "Control + Alt + Space"}));
    EXPECT_EQ(picker->currentText(), "Fn");
    EXPECT_EQ(model->shortcut(), ShortcutChoice::fn);
}

TEST_F(SettingsPageTest, AnAltGrLayoutIsExplainedUnderThePickerAndFollowed) {
    model->setShortcut(ShortcutChoice::controlOptionSpace);
    const auto page = makePage({.rightAltTypesCharacters = true});
    QLabel* note = labelWithText(*page, qText(settings_choices::altGrNotDefault));
    ASSERT_NE(note, nullptr);
    // When Right Alt types characters in the layout, the note shows even while another key is
    // chosen.
    EXPECT_TRUE(note->isVisibleTo(page.get()));

    auto* picker = page->findChild<QComboBox*>();
    picker->setCurrentIndex(picker->findText("Right Alt"));
    executor.runUntilIdle();
    EXPECT_EQ(note->text(), qText(settings_choices::altGrChosen)) << "choosing AltGr says what it costs";

    // Changing the layout flag on a built page hides the note at once, without running the
    // executor.
    page->setRightAltTypesCharacters(false);
    EXPECT_FALSE(note->isVisibleTo(page.get())) << "a layout without AltGr needs no note";
}

TEST_F(SettingsPageTest, ThePermissionsSayHowBrowsersShowTheirFields) {
    const auto page = makePage();
    QLabel* browsers = labelWithText(*page, qText(PlatformTexts::browserAccessibility));
    ASSERT_NE(browsers, nullptr);
    EXPECT_TRUE(browsers->isVisibleTo(page.get()));
}

TEST_F(SettingsPageTest, EveryControlIsDisabledWhileADictationRuns) {
    const auto page = makePage({.developmentSection = true});
    const auto all = controls(*page);
    // At least four Tab controls must be found, so the loops below can't pass on an empty list.
    ASSERT_GE(all.size(), 4);
    for (QWidget* control : all) EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();

    // Starting a dictation through the fixture disables each control. Cancelling it and draining
    // the executor enables them again.
    listen();
    for (QWidget* control : all)
        EXPECT_FALSE(control->isEnabled())
            << control->metaObject()->className() << " " << control->accessibleName().toStdString();

    model->cancel();
    executor.runUntilIdle();
    for (QWidget* control : all) EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
}

TEST_F(SettingsPageTest, TheMicrophoneRowFollowsTheSoundServerOnActivationAndWhenBusyChanges) {
    const auto page = makePage();
    // The second permission row is the microphone and the first is accessibility, in findChildren
    // order.
    auto* microphone = page->findChildren<PermissionState*>().at(1);
    // The second "Open Settings…" button belongs to the microphone row.
    QPushButton* open = buttonTitled(*page, "Open Settings…", 1);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(microphone->allowed());
    EXPECT_EQ(microphone->accessibleName(), "Microphone allowed");
    EXPECT_FALSE(open->isVisibleTo(page.get()));

    microphoneGranted = false;
    // The page rereads the microphone grant when the application becomes active, so the changed
    // fixture value shows without rebuilding the page.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(microphone->allowed());
    EXPECT_EQ(microphone->accessibleName(), "Microphone not allowed");
    EXPECT_EQ(microphone->text(), "Not allowed");
    ASSERT_TRUE(open->isVisibleTo(page.get()));
    open->click();
    EXPECT_EQ(soundSettingsOpened, 1);

    microphoneGranted = true;
    // A change in the busy state also rereads the grant.
    listen();
    EXPECT_TRUE(microphone->allowed());
    EXPECT_FALSE(open->isVisibleTo(page.get()));
}

TEST_F(SettingsPageTest, OpeningSoundSettingsWithoutKnownSettingsDoesNothing) {
    microphoneGranted = false;
    // Built without makePage, so no sound settings action is set, and the click must simply
    // return.
    SettingsPage page(model, {});
    buttonTitled(page, "Open Settings…", 1)->click();
}

TEST_F(SettingsPageTest, AccessibilityCanBeRequestedAndCheckedAgainFromThePage) {
    shortcuts->keyboard = KeyboardAccess::accessibilityOff;
    // Refreshing before the page is built makes the page start with accessibility off.
    model->refreshShortcuts();
    executor.runUntilIdle();
    const auto page = makePage();
    auto* accessibility = page->findChildren<PermissionState*>().at(0);
    EXPECT_FALSE(accessibility->allowed());
    EXPECT_EQ(accessibility->accessibleName(), qText(model->accessibilityStatus()));
    QPushButton* open = buttonTitled(*page, "Open Settings…");
    ASSERT_TRUE(open->isVisibleTo(page.get()));

    open->click();
    executor.runUntilIdle();
    // The click asks the desktop for accessibility once. The model then offers guidance, which the
    // page shows as a label.
    EXPECT_EQ(desktop->accessibilityRequests, 1);
    ASSERT_TRUE(model->permissionGuidance().has_value());
    EXPECT_NE(labelWithText(*page, qText(*model->permissionGuidance())), nullptr);
    QPushButton* reveal = buttonTitled(*page, "Show Ovrin in Files");
    ASSERT_NE(reveal, nullptr);
    EXPECT_TRUE(reveal->isVisibleTo(page.get()));
    reveal->click();
    EXPECT_EQ(desktop->reveals, 1);
    buttonTitled(*page, "Copy app location")->click();
    // The copy button puts the fixture desktop's path on the pasteboard, and nothing else.
    EXPECT_EQ(pasteboard->texts, std::vector<std::string>{desktop->path});

    shortcuts->keyboard = KeyboardAccess::allowed;
    // "Check again" rereads keyboard access. Once access is allowed, the open and reveal buttons
    // hide.
    buttonTitled(*page, "Check again")->click();
    executor.runUntilIdle();
    EXPECT_TRUE(accessibility->allowed());
    EXPECT_FALSE(open->isVisibleTo(page.get()));
    EXPECT_FALSE(reveal->isVisibleTo(page.get()));
}

TEST_F(SettingsPageTest, TheVersionLineNamesTheVersionOrADevelopmentBuild) {
    EXPECT_NE(labelWithText(*makePage(), "Ovrin development"), nullptr);
    // With no version given, the line names a development build.
    EXPECT_NE(labelWithText(*makePage({.version = "1.4.0"}), "Ovrin 1.4.0"), nullptr);
}

TEST_F(SettingsPageTest, TheCleanupSwitchFollowsAndSetsTheSetting) {
    model->setCleanupEnabled(false);
    const auto page = makePage();
    auto* cleanup = page->findChild<InkSwitch*>();
    EXPECT_FALSE(cleanup->isChecked());
    EXPECT_EQ(cleanup->accessibleName(), "Clean up my words");
    cleanup->click();
    EXPECT_TRUE(model->cleanupEnabled());
    // A model change after the page is built moves the switch too, so the switch follows the
    // setting both ways.
    model->setCleanupEnabled(false);
    EXPECT_FALSE(cleanup->isChecked());
}

TEST_F(SettingsPageTest, TheDevelopmentSectionAppliesTheAddressAndTokenToTheController) {
    const auto plain = makePage();
    // The development fields exist only when the environment asks for that section.
    EXPECT_EQ(fieldNamed(*plain, "Account service"), nullptr);
    EXPECT_EQ(fieldNamed(*plain, "Session token"), nullptr);

    const auto page = makePage({.developmentSection = true});
    QLineEdit* address = fieldNamed(*page, "Account service");
    QLineEdit* token = fieldNamed(*page, "Session token");
    ASSERT_NE(address, nullptr);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(address->text(), qText(model->baseURL()));
    EXPECT_EQ(token->echoMode(), QLineEdit::Password);
    EXPECT_EQ(token->text(), qText(ControllerTest::token));

    address->setText("http://127.0.0.1:9999");
    // Values apply on editingFinished, not on each keystroke, so the signal is emitted by hand.
    emit address->editingFinished();
    token->setText("another-token");
    emit token->editingFinished();
    EXPECT_EQ(model->baseURL(), "http://127.0.0.1:9999");
    EXPECT_EQ(model->token(), "another-token");

    model->setBaseURL("http://127.0.0.1:7777");
    EXPECT_EQ(address->text(), "http://127.0.0.1:7777");
}

TEST_F(SettingsPageTest, TheTranscriptionServerIsStoredOnlyWithAnAddressOnThisComputer) {
    // The server address is stored under its raw key before the page reads it.
    settings->setText("transcriptionServerURL", "http://127.0.0.1:8081");
    const auto page = makePage();
    QLineEdit* address = fieldNamed(*page, "Server address");
    QLineEdit* name = fieldNamed(*page, "Server model");
    ASSERT_NE(address, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(address->text(), "http://127.0.0.1:8081");
    EXPECT_EQ(name->text(), "");
    const auto problemShown = [&] {
        for (auto* label : page->findChildren<InkLabel*>())
            if (label->text().startsWith("Use an http:// address on this computer")) return !label->isHidden();
        return false;
    };

    address->setText("http://192.0.2.10:8080");
    emit address->editingFinished();
    EXPECT_TRUE(problemShown());
    // An address off this computer shows the problem and leaves the stored address as it was.
    EXPECT_EQ(settings->text("transcriptionServerURL"), "http://127.0.0.1:8081") << "the refused address is not kept";

    address->setText(" http://[::1]:9000 ");
    name->setText("Systran/faster-whisper-small");
    // Finishing the model field saves both fields. The address is trimmed of its spaces, and the
    // IPv6 loopback counts as on this computer.
    emit name->editingFinished();
    EXPECT_FALSE(problemShown());
    EXPECT_EQ(settings->text("transcriptionServerURL"), "http://[::1]:9000");
    EXPECT_EQ(settings->text("transcriptionServerModel"), "Systran/faster-whisper-small");

    address->clear();
    emit address->editingFinished();
    EXPECT_EQ(settings->text("transcriptionServerURL"), "") << "empty turns the server off";
}

TEST_F(SettingsPageTest, TitlesAreAnnouncedAsHeadingsAndAPermissionAsOneLineWithItsLabel) {
    const auto page = makePage();
    QStringList headings;
    for (auto* title : page->findChildren<InkHeading*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(title);
        ASSERT_NE(accessible, nullptr);
        if (accessible->role() == QAccessible::Heading) headings << accessible->text(QAccessible::Name);
    }
    // Only titles whose accessible role is Heading count, in findChildren order.
    EXPECT_EQ(headings, (QStringList{"Settings", "Shortcut", "Writing", "Transcription server", "Permissions"}));

    auto* microphone = page->findChildren<PermissionState*>().at(1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(microphone);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Microphone allowed");
    // The permission row announces a single line joining its label and its state, with no child
    // elements read separately.
    EXPECT_EQ(accessible->childCount(), 0);
}

// The workspace window's smallest size leaves the page 560 pixels beside its sidebar.
TEST_F(SettingsPageTest, EveryControlIsNamedAndThePageFitsTheSmallestWindowWithALargeFont) {
    // The larger application font is set before the page is built, so every widget is laid out
    // with it. It is restored at the end.
    const QFont original = QApplication::font();
    QFont large = original;
    large.setPixelSize(20);
    QApplication::setFont(large);
    const auto page = makePage({.developmentSection = true});
    page->resize(560, 520);
    page->show();
    // The scroll area settles once the wrapped texts have been laid out at their width.
    test::turnEventLoopFor(std::chrono::milliseconds(50));
    const auto all = controls(*page);
    // With the development section on, there are exactly eleven Tab controls, and each must have a
    // non-empty accessible name.
    EXPECT_EQ(all.size(), 11);
    for (QWidget* control : all) EXPECT_FALSE(accessibleName(control).isEmpty()) << control->metaObject()->className();
    auto* scroll = page->findChild<QScrollArea*>();
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // At this width the content must wrap and scroll only vertically.
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    page->hide();
    QApplication::setFont(original);
}

}  // namespace
}  // namespace ovrin::testing
