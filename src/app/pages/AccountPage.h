#pragma once

#include "core/account/AccountSessionClient.h"
#include "core/account/EmailSignInModel.h"
#include "core/async/Executor.h"
#include "core/dictation/DictationModel.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace ovrin::app {

class InkButton;
class InkLabel;

// The account page: the signed-in address with "Sign out", or the two-stage email-code form
// (address, then code). Signed in or out is read from the client each time it changes; the form's
// state is its own EmailSignInModel, so every place that shows the page keeps its own form.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    // `executor` is the main executor; it and `client` must outlive the page. `model` is the
    // dictation controller, cancelled before a sign-out takes the credential away.
    AccountPage(async::Executor& executor, std::shared_ptr<AccountSessionClient> client,
                std::shared_ptr<DictationModel> model, QWidget* parent = nullptr);
    ~AccountPage() override;

    const EmailSignInModel& signInForm() const { return *form_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* identitySection();
    QWidget* formSection();
    QWidget* codeStage();
    void redraw();
    void applyFocus();
    void updateResend();
    void applyInk();
    void signOut();
    void run(async::Task<void> operation);

    async::Executor& executor_;
    std::shared_ptr<AccountSessionClient> client_;
    std::shared_ptr<DictationModel> model_;
    std::shared_ptr<EmailSignInModel> form_;
    AccountSessionClient::Changes::Subscription clientSubscription_;
    EmailSignInModel::Changes::Subscription formSubscription_;

    // The sign-out's own state; the form's is in the model.
    bool signingOut_ = false;
    std::optional<std::string> signOutFailure_;

    QStackedWidget* contents_ = nullptr;
    QWidget* identity_ = nullptr;
    QLabel* identityText_ = nullptr;
    QPushButton* signOut_ = nullptr;
    InkLabel* signOutFailureLine_ = nullptr;
    QWidget* formPanel_ = nullptr;
    QStackedWidget* stages_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    InkButton* continue_ = nullptr;
    InkLabel* codeInvitation_ = nullptr;
    QLineEdit* codeField_ = nullptr;
    InkButton* verify_ = nullptr;
    QPushButton* resend_ = nullptr;
    QPushButton* changeEmail_ = nullptr;
    InkLabel* formError_ = nullptr;
    QTimer* resendTicks_ = nullptr;
};

}  // namespace ovrin::app
