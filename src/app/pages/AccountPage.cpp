/*
 * Builds the account page as a stack with two pages: the sign-in form at index 0 and the signed-in
 * identity at index 1. `redraw` rebuilds every widget's text, enabled state and visibility from
 * the session client, the form model and the page's own sign-out state. It runs on construction,
 * on each client or form change and around a sign-out. The widgets only forward user input to the
 * form model, and background work goes to the executor through `run`. A one-second timer keeps the
 * resend label counting down, but only while the code stage is showing and no one is signed in.
 */
#include "app/pages/AccountPage.h"

#include "app/QtText.h"
#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkButton.h"
#include "app/ink/InkLabel.h"
#include "app/ink/PlainButton.h"
#include "core/account/AccountEmailCodeAuth.h"
#include "core/async/Spawn.h"
#include "core/ui/AccountPageRules.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace ovrin::app {

namespace {

// Caps each label-and-field group at 320 px so the fields do not stretch across a wide page.
constexpr int fieldGroupMaximumWidth = 320;

// Every section stacks its items this way: no margins, the given spacing between items, and items
// packed to the top left.
QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

// The label over a field and the field, no wider than an address needs.
QWidget* fieldGroup(std::string_view label, QLineEdit* field, QWidget* parent) {
    auto* group = new QWidget(parent);
    group->setMaximumWidth(fieldGroupMaximumWidth);
    auto* layout = column(group, 6);
    layout->addWidget(new InkLabel(qt(label), InkTextStyle::callout, InkColour::text, group));
    // The field is created without a parent and reparented here, so the group owns it from now on.
    field->setParent(group);
    layout->addWidget(field);
    return group;
}

// Only writes on a real difference, because `QLineEdit::setText` moves the cursor to the end and
// clears undo history. `redraw` runs on every model change, so an unconditional write would move
// the caret while the user types.
void setText(QLineEdit* field, const std::string& text) {
    const QString wanted = qt(text);
    if (field->text() != wanted) field->setText(wanted);
}

// The sign-out outlives the page if it must: the client forgets the session either way.
async::Task<void> signingOut(std::shared_ptr<AccountSessionClient> client, QPointer<AccountPage> page,
                             std::function<void(bool)> finished) {
    // Any exception from `signOut` counts as a failure; none is rethrown. The `shared_ptr` keeps
    // the client alive until the call ends.
    bool succeeded = true;
    try {
        co_await client->signOut();
    } catch (...) {
        succeeded = false;
    }
    // The QPointer goes null once the page is destroyed, so `finished`, which captures the page,
    // runs only while the page still exists.
    if (page) finished(succeeded);
}

}  // namespace

// `form_` is initialised from `client_`, so `client_` must stay declared before `form_`. The clock
// lambda holds `executor` by reference, which is why the executor must outlive the page.
AccountPage::AccountPage(async::Executor& executor, std::shared_ptr<AccountSessionClient> client,
                         std::shared_ptr<DictationModel> model, QWidget* parent)
    : QWidget(parent), executor_(executor), client_(std::move(client)), model_(std::move(model)),
      // The cool-down runs on the executor's clock, the one the resend countdown reads.
      form_(EmailSignInModel::create(std::make_shared<AccountEmailCodeAuth>(client_),
                                     [&executor] { return executor.now(); })) {
    // Sections are added in the order `redraw` expects: the form at index 0 and the identity at
    // index 1.
    auto* layout = column(this, 0);
    contents_ = new QStackedWidget(this);
    contents_->addWidget(formSection());
    contents_->addWidget(identitySection());
    layout->addWidget(contents_);

    // Any client change redraws the page. A form change redraws, and a change to `sentTo` (a code
    // was just sent) also moves focus to the code field.
    clientSubscription_ = client_->observe([this](const auto&) { redraw(); });
    formSubscription_ = form_->observe([this](EmailSignInModel::Field field) {
        redraw();
        if (field == EmailSignInModel::Field::sentTo) applyFocus();
    });
    // Ticks every second. `redraw` starts and stops it, so it is never started here.
    resendTicks_ = new QTimer(this);
    resendTicks_->setInterval(1000);
    connect(resendTicks_, &QTimer::timeout, this, [this] { updateResend(); });
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, [this] { applyInk(); });
    // Applies the palette and shows the current state once, since no change has fired yet.
    applyInk();
    redraw();
}

AccountPage::~AccountPage() = default;

QWidget* AccountPage::identitySection() {
    identity_ = new QWidget;
    auto* layout = column(identity_, 24);
    auto* row = new QWidget(identity_);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(16);
    identityText_ = new InkLabel(QString(), InkTextStyle::body, InkColour::secondary, row);
    identityText_->setWordWrap(true);
    identityText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Baseline alignment puts the identity text and the button text on one line, whatever their
    // fonts.
    rowLayout->addWidget(identityText_, 1, Qt::AlignBaseline);
    rowLayout->addSpacing(8);
    signOut_ = borderlessButton(qt(account_page::signOut), row);
    connect(signOut_, &QPushButton::clicked, this, [this] { signOut(); });
    rowLayout->addWidget(signOut_, 0, Qt::AlignBaseline);
    layout->addWidget(row);
    // Stays empty, and `redraw` hides it, until a sign-out fails.
    signOutFailureLine_ = new InkLabel(QString(), InkTextStyle::callout, InkColour::red, identity_);
    signOutFailureLine_->setWordWrap(true);
    layout->addWidget(signOutFailureLine_);
    return identity_;
}

// The two stages of the form, the address and the code, over the form's one error line.
QWidget* AccountPage::formSection() {
    // The address stage is an empty widget at index 0, filled below through `stages_->widget(0)`.
    // The code stage is at index 1, matching `redraw`'s choice by `sentTo`.
    formPanel_ = new QWidget;
    auto* layout = column(formPanel_, 16);
    stages_ = new QStackedWidget(formPanel_);
    stages_->addWidget(new QWidget);
    stages_->addWidget(codeStage());
    auto* address = stages_->widget(0);
    auto* addressLayout = column(address, 16);
    auto* invitation =
        new InkLabel(qt(account_page::addressInvitation), InkTextStyle::body, InkColour::secondary, address);
    invitation->setWordWrap(true);
    addressLayout->addWidget(invitation);
    emailField_ = new QLineEdit;
    emailField_->setPlaceholderText(qt(account_page::emailPlaceholder));
    emailField_->setAccessibleName(qt(account_page::emailLabel));
    emailField_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // `textEdited` fires only for the user's own edits, not for `setText` from `redraw`, so the
    // model's text never echoes back into the model.
    connect(emailField_, &QLineEdit::textEdited, this, [this](const QString& text) { form_->setEmail(utf8(text)); });
    connect(emailField_, &QLineEdit::returnPressed, this, [this] { run(form_->send()); });
    addressLayout->addWidget(fieldGroup(account_page::emailLabel, emailField_, address));
    continue_ = new InkButton(qt(account_page::continueWithEmail), InkButton::Size::regular, address);
    connect(continue_, &QPushButton::clicked, this, [this] { run(form_->send()); });
    addressLayout->addWidget(continue_);
    layout->addWidget(stages_);

    formError_ = new InkLabel(QString(), InkTextStyle::callout, InkColour::red, formPanel_);
    formError_->setWordWrap(true);
    layout->addWidget(formError_);
    return formPanel_;
}

QWidget* AccountPage::codeStage() {
    auto* stage = new QWidget;
    auto* layout = column(stage, 16);
    codeInvitation_ = new InkLabel(QString(), InkTextStyle::body, InkColour::secondary, stage);
    codeInvitation_->setWordWrap(true);
    codeInvitation_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(codeInvitation_);
    codeField_ = new QLineEdit;
    codeField_->setPlaceholderText(qt(account_page::codePlaceholder));
    codeField_->setAccessibleName(qt(account_page::codeLabel));
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    connect(codeField_, &QLineEdit::textEdited, this, [this](const QString& text) { form_->setCode(utf8(text)); });
    connect(codeField_, &QLineEdit::returnPressed, this, [this] { run(form_->verify()); });
    layout->addWidget(fieldGroup(account_page::codeLabel, codeField_, stage));
    verify_ = new InkButton(qt(account_page::verifyAndContinue), InkButton::Size::regular, stage);
    connect(verify_, &QPushButton::clicked, this, [this] { run(form_->verify()); });
    layout->addWidget(verify_);

    auto* row = new QWidget(stage);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(16);
    // Starts without a title; `updateResend` sets it on every redraw and tick.
    resend_ = borderlessButton(QString(), row);
    connect(resend_, &QPushButton::clicked, this, [this] { run(form_->resend()); });
    changeEmail_ = borderlessButton(qt(account_page::changeEmail), row);
    connect(changeEmail_, &QPushButton::clicked, this, [this] { form_->changeEmail(); });
    rowLayout->addWidget(resend_);
    rowLayout->addWidget(changeEmail_);
    rowLayout->addStretch(1);
    layout->addWidget(row);
    return stage;
}

// Starts the task on the executor and does not wait for it; the model's change notices bring its
// results back to the page.
void AccountPage::run(async::Task<void> operation) { async::spawn(executor_, std::move(operation)); }

void AccountPage::signOut() {
    // A second click while signing out does nothing; the button is also disabled by `redraw`.
    if (signingOut_) return;
    signOutFailure_.reset();
    // A dictation still running would lose its credential half way.
    model_->cancel();
    // Set, and redrawn, before the task starts, so the button shows the signing-out title and is
    // disabled at once.
    signingOut_ = true;
    redraw();
    // The callback clears the flag and records the failure text only when the sign-out threw. A
    // success leaves the line hidden.
    run(signingOut(client_, this, [this](bool succeeded) {
        if (!succeeded) signOutFailure_ = std::string(account_page::signOutFailed);
        signingOut_ = false;
        redraw();
    }));
}

void AccountPage::redraw() {
    const bool signedIn = client_->signedIn();
    // Index 1 is the identity section and index 0 the sign-in form.
    contents_->setCurrentIndex(signedIn ? 1 : 0);

    const auto email = client_->currentEmail();
    identityText_->setText(qt(account_page::identity(email)));
    identityText_->setAccessibleName(qt(account_page::identityAccessibleName(email)));
    signOut_->setText(qt(signingOut_ ? account_page::signingOut : account_page::signOut));
    signOut_->setEnabled(!signingOut_);
    signOutFailureLine_->setText(qt(signOutFailure_.value_or("")));
    signOutFailureLine_->setVisible(signOutFailure_.has_value());

    const auto& form = *form_;
    // The form is in its code stage once it has an address the code was sent to.
    const bool codeStage = form.sentTo().has_value();
    stages_->setCurrentIndex(codeStage ? 1 : 0);
    setText(emailField_, form.email());
    emailField_->setEnabled(!form.working());
    continue_->setText(qt(form.working() ? account_page::sendingCode : account_page::continueWithEmail));
    continue_->setEnabled(account_page::continueEnabled(form.email(), form.working()));
    // With no address yet, the invitation is built from an empty string; the stage is hidden then
    // anyway.
    codeInvitation_->setText(qt(account_page::codeInvitation(form.sentTo().value_or(""))));
    setText(codeField_, form.code());
    codeField_->setEnabled(!form.working());
    verify_->setText(qt(form.working() ? account_page::pleaseWait : account_page::verifyAndContinue));
    verify_->setEnabled(!form.working() && form.canVerify());
    changeEmail_->setEnabled(!form.working());
    formError_->setText(qt(form.error().value_or("")));
    formError_->setVisible(form.error().has_value());

    // The countdown ticks only while the code stage is there to show it.
    if (codeStage && !signedIn && !resendTicks_->isActive()) resendTicks_->start();
    if ((!codeStage || signedIn) && resendTicks_->isActive()) resendTicks_->stop();
    // Updates the resend label right away, so it is correct without waiting up to a second for the
    // next tick.
    updateResend();
}

void AccountPage::updateResend() {
    // `resendAt` is compared with `executor_.now()`, the same clock the form's cool-down was given
    // in the constructor, so the countdown and the cool-down agree.
    const auto shown = account_page::resend(form_->resendAt(), executor_.now(), form_->working());
    resend_->setText(qt(shown.title));
    resend_->setEnabled(shown.enabled);
}

void AccountPage::applyFocus() {
    // Focus moves only when the page is visible and signed out. `showEvent` calls this again when
    // a hidden page appears.
    if (!isVisible() || client_->signedIn()) return;
    QLineEdit* field = form_->sentTo() ? codeField_ : emailField_;
    // A field disabled while the form is working is left unfocused.
    if (field->isEnabled()) field->setFocus(Qt::OtherFocusReason);
}

void AccountPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyFocus();
}

// Only the two InkButtons get the palette here; this is called on every desktop appearance change.
void AccountPage::applyInk() {
    const InkPalette ink = DesktopAppearance::shared().palette();
    continue_->setInk(ink);
    verify_->setInk(ink);
}

}  // namespace ovrin::app
