/*
 * Drives an AccountPage, built on the controller fixture's executor and model and a
 * FakeAccountSession, through sign-in, code entry, resend and sign-out, and drives the workspace
 * window's Vocabulary page as well. The helpers find widgets the way a user sees them: buttons by
 * their text, fields by their accessible name and labels by their exact text. Each helper counts
 * only widgets visible within the page. settle() runs the executor's queued work and then Qt's
 * pending events, so results from the fake session reach the widgets before the checks. The fake
 * logs each call in `calls`, and the tests compare against that log.
 */
#include "UiApplication.h"
#include "support/FakeAccountSession.h"
#include "support/QtEventLoop.h"

#include "app/ink/InkButton.h"
#include "app/pages/AccountPage.h"
#include "app/window/MainWindow.h"
#include "core/dictation/ControllerFixture.h"
#include "core/vocabulary/FakeVocabularyService.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QKeyEvent>

namespace ovrin::testing {
namespace {

using namespace std::chrono_literals;
using namespace ovrin::app;

class AccountPageTest : public ControllerTest {
protected:
    // Members initialise in declaration order, so this comes before `account` and before any page
    // a test makes.
    QApplication& application = test::uiApplication();  // before any widget
    std::shared_ptr<FakeAccountSession> account = std::make_shared<FakeAccountSession>();

    // Each test owns the page it makes; the page shares the fixture's executor and model with the
    // fake session, and is sized and shown like a real window.
    std::unique_ptr<AccountPage> makePage() {
        auto page = std::make_unique<AccountPage>(executor, account, model);
        page->resize(640, 480);
        page->show();
        return page;
    }
    // Runs one round only: executor tasks first, then Qt events; any executor work those events
    // queue waits for the next settle().
    void settle() {
        executor.runUntilIdle();
        QCoreApplication::processEvents();
    }
    // Returns the first button with exactly this text that is visible within the page, or nullptr;
    // hidden buttons with the same title are skipped.
    static QAbstractButton* button(const QWidget& page, const QString& title) {
        for (auto* button : page.findChildren<QAbstractButton*>())
            if (button->text() == title && button->isVisibleTo(&page)) return button;
        return nullptr;
    }
    // Matches on the accessible name, not placeholder or label text; the first visible match wins.
    static QLineEdit* field(const QWidget& page, const QString& name) {
        for (auto* field : page.findChildren<QLineEdit*>())
            if (field->accessibleName() == name && field->isVisibleTo(&page)) return field;
        return nullptr;
    }
    // True only for a visible QLabel whose whole text equals this one; a label that merely
    // contains the text does not count.
    static bool shows(const QWidget& page, const QString& text) {
        for (auto* label : page.findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(&page)) return true;
        return false;
    }
    // setText does not emit textEdited, so the signal is emitted by hand to reach slots that react
    // only to user edits.
    static void type(QLineEdit* into, const QString& text) {
        into->setText(text);
        emit into->textEdited(text);
    }
    // Sends only the key press, straight to the field; QLineEdit handles Return on the press.
    static void pressReturn(QLineEdit* into) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(into, &press);
    }
};

TEST_F(AccountPageTest, ACodeTypedAfterTheAddressSignsInAndShowsWhoIsSignedIn) {
    auto page = makePage();
    auto* email = field(*page, "Email address");
    ASSERT_NE(email, nullptr);
    EXPECT_TRUE(shows(*page, "Sign in or create an account with a code sent to your email."));
    EXPECT_EQ(page->focusWidget(), email) << "the cursor starts in the address field";

    type(email, "  jo@example.com");
    button(*page, "Continue with email")->click();
    settle();
    EXPECT_TRUE(shows(*page, "Enter the six-digit code sent to jo@example.com."));
    auto* code = field(*page, "Verification code");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(page->focusWidget(), code) << "the cursor moves to the code";

    type(code, "123456");
    // Return in the code field submits the code, so the second step needs no click.
    pressReturn(code);
    settle();
    // The order of the fake's log shows that the code was verified only after the address was
    // sent.
    EXPECT_EQ(account->calls, (std::vector<std::string>{"sign in jo@example.com", "verify 123456"}));
    EXPECT_TRUE(shows(*page, "jo@example.com"));
    EXPECT_NE(button(*page, "Sign out"), nullptr);
}

TEST_F(AccountPageTest, AFinishedFlowWithoutASessionStillShowsTheForm) {
    // The fake reports the flow as done while nobody is signed in, yet the page still offers the
    // address form.
    account->flowComplete = true;
    auto page = makePage();
    EXPECT_NE(field(*page, "Email address"), nullptr);
    EXPECT_EQ(button(*page, "Sign out"), nullptr);
}

TEST_F(AccountPageTest, AnAccountWithoutAnAddressIsYourAccount) {
    // Signing in with an empty address and then clearing `email` leaves a session with no address
    // at all.
    account->signIn("");
    account->email.reset();
    auto page = makePage();
    QLabel* identity = nullptr;
    // Searched by hand rather than with shows(), because the label itself is needed to check its
    // accessible name.
    for (auto* label : page->findChildren<QLabel*>())
        if (label->text() == "Your account" && label->isVisibleTo(page.get())) identity = label;
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->accessibleName(), "Signed in as Your account");
}

TEST_F(AccountPageTest, SignOutCancelsTheDictationWaitsAndOnFailureKeepsTheRowWithTheText) {
    account->signIn("jo@example.com");
    auto page = makePage();
    // A dictation is left running so that sign-out has one to cancel.
    listen(false);
    // While the gate is set, the fake's sign-out waits until the test completes it, so the page
    // can be checked midway.
    account->signOutGate = async::Completion<void>::make();
    button(*page, "Sign out")->click();
    settle();
    EXPECT_FALSE(model->busy()) << "the dictation was cancelled before the credential went";
    // While it waits, the button is relabelled and disabled, so a second click cannot start
    // another sign-out.
    auto* signingOut = button(*page, "Signing out…");
    ASSERT_NE(signingOut, nullptr);
    EXPECT_FALSE(signingOut->isEnabled());

    // Failing the gate makes the sign-out fail; the page goes back to the signed-in row, with an
    // enabled button and the failure text.
    account->signOutGate->finishError(std::make_exception_ptr(std::runtime_error("offline")));
    settle();
    EXPECT_TRUE(shows(*page, "Couldn’t sign out. Check your connection and try again."));
    EXPECT_TRUE(shows(*page, "jo@example.com"));
    ASSERT_NE(button(*page, "Sign out"), nullptr);
    EXPECT_TRUE(button(*page, "Sign out")->isEnabled());

    // Without a gate, the second sign-out completes within one settle and clears the earlier error
    // text.
    account->signOutGate.reset();
    button(*page, "Sign out")->click();
    settle();
    EXPECT_FALSE(shows(*page, "Couldn’t sign out. Check your connection and try again."));
    EXPECT_NE(field(*page, "Email address"), nullptr) << "signed out, the form is back";
}

TEST_F(AccountPageTest, TheButtonsFollowTheFormsRules) {
    auto page = makePage();
    auto* email = field(*page, "Email address");
    // Three spaces count as no address, so the button is disabled.
    type(email, "   ");
    EXPECT_FALSE(button(*page, "Continue with email")->isEnabled()) << "only spaces";
    // Return still reaches the send even with the button disabled; the send's own check shows the
    // message and makes no call.
    pressReturn(email);
    settle();
    EXPECT_TRUE(shows(*page, "Enter your email address.")) << "Return runs the send, whose guard speaks";
    EXPECT_TRUE(account->calls.empty());

    type(email, "jo@example.com");
    EXPECT_TRUE(button(*page, "Continue with email")->isEnabled());
    pressReturn(email);
    settle();
    auto* code = field(*page, "Verification code");
    // Each pair is the typed text and whether Verify is enabled: five digits, a trailing space, a
    // letter and full-width digits all disable it, and only six ASCII digits enable it.
    for (const auto& [typed, enabled] : std::vector<std::pair<QString, bool>>{
             {"12345", false}, {"123456 ", false}, {"12a456", false}, {"１２３４５６", false}, {"123456", true}}) {
        type(code, typed);
        EXPECT_EQ(button(*page, "Verify and continue")->isEnabled(), enabled) << typed.toStdString();
    }

    // A wrong code keeps the stage and the code, with the service's words.
    type(code, "000000");
    button(*page, "Verify and continue")->click();
    settle();
    EXPECT_TRUE(shows(*page, "That code doesn’t match. Check your email and try again."));
    // The rejected code stays in the field so the user can correct it.
    EXPECT_EQ(code->text(), "000000");

    // Change email returns to the address form, with the earlier address kept and focus on it.
    button(*page, "Change email")->click();
    settle();
    EXPECT_EQ(field(*page, "Email address")->text(), "jo@example.com");
    EXPECT_EQ(page->focusWidget(), field(*page, "Email address"));
}

TEST_F(AccountPageTest, ResendCountsDownFromThirtySecondsAndThenOffersItself) {
    auto page = makePage();
    type(field(*page, "Email address"), "jo@example.com");
    button(*page, "Continue with email")->click();
    settle();
    // Right after the send, the resend button counts down and is disabled, while Change email
    // stays usable.
    auto* resend = button(*page, "Resend code in 30s");
    ASSERT_NE(resend, nullptr);
    EXPECT_FALSE(resend->isEnabled());
    EXPECT_TRUE(button(*page, "Change email")->isEnabled());

    // Virtual time moves 29.5 s on the fixture's executor, leaving half a second, which shows as
    // "1s"; the label is updated through Qt events, so the event loop is spun until it matches.
    executor.advance(std::chrono::milliseconds(29'500));
    EXPECT_TRUE(test::spinEventLoopUntil([&] { return resend->text() == "Resend code in 1s"; }, 3s))
        << resend->text().toStdString();
    // The last 500 ms reach the full 30 s, when the countdown leaves the label and the button is
    // enabled.
    executor.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(test::spinEventLoopUntil([&] { return resend->text() == "Resend code"; }, 3s));
    EXPECT_TRUE(resend->isEnabled());
    resend->click();
    settle();
    // Clicking resend logs a "resend" call and starts a fresh 30-second countdown.
    EXPECT_EQ(account->calls.back(), "resend");
    EXPECT_EQ(resend->text(), "Resend code in 30s");
}

// The workspace with an account: Vocabulary asks to sign in while nobody is, with a form of its
// own, and becomes the list once someone is.
TEST_F(AccountPageTest, TheVocabularyPageIsASignInFormWhileSignedOut) {
    // The model is linked to the session, and that work runs on the executor before the window is
    // built.
    model->connectAccount(account);
    executor.runUntilIdle();
    auto service = std::make_shared<FakeVocabularyService>();
    // The window gets the fake session and a fake vocabulary service that runs on the same
    // executor.
    MainWindow window(model, {}, {}, {}, {&executor, service}, account);
    window.show();
    window.showPage(WorkspacePage::vocabulary);
    settle();
    auto* vocabularyArea = window.pageArea(WorkspacePage::vocabulary);
    ASSERT_NE(field(*vocabularyArea, "Email address"), nullptr);
    // No vocabulary page exists while signed out; its area holds a sign-in form instead.
    EXPECT_EQ(window.vocabularyPage(), nullptr);

    // Each form is its own: typing in one leaves the other's address alone.
    type(field(*vocabularyArea, "Email address"), "jo@example.com");
    EXPECT_EQ(field(*window.pageArea(WorkspacePage::account), "Email address")->text(), "");

    // Signing in on the fake, outside either form, is enough for both pages to follow after one
    // settle.
    account->signIn("jo@example.com");
    settle();
    ASSERT_NE(window.vocabularyPage(), nullptr);
    EXPECT_EQ(field(*window.pageArea(WorkspacePage::vocabulary), "Email address"), nullptr);
    EXPECT_TRUE(shows(*window.pageArea(WorkspacePage::account), "jo@example.com"));

    // Once the session is dropped, the list goes away and a new form with an empty address takes
    // its place, so the address typed earlier does not come back.
    account->forget();
    settle();
    EXPECT_EQ(window.vocabularyPage(), nullptr);
    EXPECT_EQ(field(*window.pageArea(WorkspacePage::vocabulary), "Email address")->text(), "")
        << "a new form after signing out";
    window.close();
}

}  // namespace
}  // namespace ovrin::testing
