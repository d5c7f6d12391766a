/*
 * Builds the main window: a fixed-width sidebar of page rows beside a stacked widget that holds
 * one page per workspace page. showPage is where current_, the stack's index and the rows' checks
 * move together, and it tells the vocabulary page whether it is active. The vocabulary slot is
 * replaced whenever the model's account identity changes: rebuildVocabularyPage puts in a sign-in
 * form, a live VocabularyPage or plain text, keeping every page at its stack index. applyInk
 * repaints the paper, the sidebar and the rows from the desktop palette at start and on each
 * appearance change.
 */
#include "app/window/MainWindow.h"

#include "app/QtText.h"
#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkFonts.h"
#include "app/ink/InkLabel.h"
#include "app/ink/InkPainting.h"
#include "app/pages/AccountPage.h"
#include "app/pages/DictationPage.h"
#include "app/pages/PageColumn.h"
#include "app/window/SidebarRow.h"
#include "app/window/SwellMarkWidget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ovrin::app {

namespace {

constexpr int sidebarWidth = 220;

// Until the account and its vocabulary have pages of their own.
constexpr auto vocabularyHeader = "Names and terms Ovrin should always write your way.";
constexpr auto vocabularyEmpty = "A place for your words.";
constexpr auto developmentAccount = "This development build uses a session token. Configure it in Development.";
constexpr auto noAccount = "There is no account to sign in to.";

}  // namespace

MainWindow::MainWindow(std::shared_ptr<DictationModel> model, QString storageNote, Reactions reactions,
                       SettingsPage::Environment settingsEnvironment, VocabularyAccess vocabularyAccess,
                       std::shared_ptr<AccountSessionClient> account)
    : model_(std::move(model)), storageNote_(std::move(storageNote)), reactions_(std::move(reactions)),
      vocabularyAccess_(std::move(vocabularyAccess)), account_(std::move(account)) {
    setWindowTitle(QStringLiteral("Ovrin"));
    resize(defaultWidth, defaultHeight);
    setMinimumSize(minimumWidth, minimumHeight);

    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(buildSidebar());

    detail_ = new QStackedWidget(central);
    detail_->setAutoFillBackground(true);
    DictationPage::Actions actions{[this] { showPage(WorkspacePage::settings); },
                                   [this] { showPage(WorkspacePage::account); }};
    dictation_ = new DictationPage(model_, std::move(actions));
    settings_ = new SettingsPage(model_, std::move(settingsEnvironment));
    // The settings and vocabulary pages scroll by themselves and carry their titles; the others
    // are given a scrolling area and, but for the dictation page, a title here.
    const std::array<QWidget*, 4> shown{
        wrapPage(WorkspacePage::dictation, dictation_, false),
        wrapPage(WorkspacePage::vocabulary, vocabularyText(), true),
        settings_,
        wrapPage(WorkspacePage::account, accountContent(), true),
    };
    for (auto* page : shown) detail_->addWidget(page);
    columns->addWidget(detail_, 1);
    setCentralWidget(central);

    // The vocabulary waits while a dictation uses it.
    subscription_ = model_->observe([this](DictationModel::Field field) {
        using Field = DictationModel::Field;
        // Whatever widget currently fills the vocabulary slot is disabled for as long as a
        // dictation is busy.
        if (field == Field::busy) shownPage(WorkspacePage::vocabulary)->setEnabled(!model_->busy());
        const bool identity =
            field == Field::baseURL || field == Field::token || field == Field::accountID || field == Field::usesClerk;
        // Rebuilds only when an identity field changed and the resulting identity differs from the
        // one the current page was built for, so a repeated value leaves the page and its state
        // alone.
        if (identity && vocabularyFollowsAccount() && model_->vocabularyIdentity() != vocabularyIdentity_)
            rebuildVocabularyPage();
    });
    // Without a transport or an account, the plain text page added above stays in the slot.
    if (vocabularyFollowsAccount()) rebuildVocabularyPage();
    // Needed even when no rebuild ran, since the text page was created enabled.
    shownPage(WorkspacePage::vocabulary)->setEnabled(!model_->busy());
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, [this] { applyInk(); });
    // Runs before applyInk, which reaches every page through pageArea.
    showPage(WorkspacePage::dictation);
    applyInk();
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::buildSidebar() {
    sidebar_ = new QWidget(this);
    sidebar_->setFixedWidth(sidebarWidth);
    sidebar_->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(sidebar_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QWidget(sidebar_);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(new SwellMarkWidget(header));
    sidebarTitle_ = new QLabel(QStringLiteral("Ovrin"), header);
    sidebarTitle_->setFont(inkFont(ink_fonts::title3, QFont::DemiBold));
    headerRow->addWidget(sidebarTitle_, 1);
    header->setAccessibleName(QStringLiteral("Ovrin"));
    column->addWidget(header);

    auto* list = new QVBoxLayout;
    list->setContentsMargins(10, 0, 10, 12);
    list->setSpacing(2);
    for (const auto page : allWorkspacePages) {
        auto* row = new SidebarRow(page, sidebar_);
        connect(row, &SidebarRow::clicked, this, [this, page] { showPage(page); });
        // A screen reader toggles a checkable row instead of clicking it: the row's check and the
        // shown page must still agree.
        connect(row, &SidebarRow::toggled, this, [this, page](bool checked) {
            // Only acts when the check and the shown page disagree. Unchecking the current row
            // gives checked false while current_ equals page, so showPage(current_) checks it
            // again; checking another row shows that page.
            if (checked != (current_ == page)) showPage(checked ? page : current_);
        });
        rows_[index(page)] = row;
        // The stretch pushes the settings row and any after it to the bottom of the sidebar.
        if (page == WorkspacePage::settings) list->addStretch(1);
        list->addWidget(row);
    }
    // Adds 16 pixels after the first two items of the list.
    list->insertSpacing(2, 16);
    column->addLayout(list, 1);
    return sidebar_;
}

// Returns an unparented scroll area; adding it to the stack gives it an owner.
QScrollArea* MainWindow::wrapPage(WorkspacePage page, QWidget* content, bool titled) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAccessibleName(qt(pageTitle(page)));
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(pageSideMargin, 32, pageSideMargin, 28);
    column->setSpacing(24);
    if (titled) {
        column->addWidget(new InkHeading(qt(pageTitle(page)), InkTextStyle::largeTitleSerif, inner));
    }
    // The content reaches across the width the window gives it, up to the limit, from the left.
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    content->setParent(inner);
    content->setMaximumWidth(pageColumnMaximumWidth);
    // Only the horizontal policy changes; the content's vertical policy is kept.
    content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
    row->addWidget(content, 1);
    // The content has stretch 1 and this spacer 0, so the content takes the width up to its
    // maximum, and only what is left goes to the spacer on the right.
    row->addStretch(0);
    column->addLayout(row);
    // Keeps the content at the top when the page is shorter than the viewport.
    column->addStretch(1);
    area->setWidget(inner);
    return area;
}

QWidget* MainWindow::textPage(const QStringList& paragraphs) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const auto& paragraph : paragraphs) {
        auto* text = new InkLabel(paragraph, InkTextStyle::body, InkColour::secondary, page);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
    }
    return page;
}

QWidget* MainWindow::shownPage(WorkspacePage page) const { return detail_->widget(static_cast<int>(index(page))); }

QScrollArea* MainWindow::pageArea(WorkspacePage page) const {
    QWidget* shown = shownPage(page);
    if (auto* area = qobject_cast<QScrollArea*>(shown)) return area;
    // Pages that are not scroll areas themselves, such as the settings page, are searched for a
    // scroll area among their direct children only.
    return shown->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
}

void MainWindow::showPage(WorkspacePage page) {
    current_ = page;
    detail_->setCurrentIndex(static_cast<int>(index(page)));
    for (auto* row : rows_) row->setChecked(row->page() == page);
    // Any page change may start or stop the vocabulary page's loading.
    updateVocabularyActivity();
}

QWidget* MainWindow::accountContent() {
    if (account_) return new AccountPage(*vocabularyAccess_.executor, account_, model_);
    // With no storage note the development hint is shown; otherwise the note and the no-account
    // sentence are joined by one space.
    return textPage({storageNote_.isEmpty() ? qt(developmentAccount) : storageNote_ + ' ' + qt(noAccount)});
}

QWidget* MainWindow::vocabularyText() {
    return textPage({qt(vocabularyHeader), storageNote_.isEmpty() ? qt(vocabularyEmpty) : storageNote_});
}

// True when there is a transport to load vocabulary or an account client, either of which makes
// the slot depend on the signed-in identity.
bool MainWindow::vocabularyFollowsAccount() const { return vocabularyAccess_.transport || account_; }

void MainWindow::rebuildVocabularyPage() {
    // Recorded first so the observer's comparison and the inputs' identity check both see the
    // identity this page is built for.
    vocabularyIdentity_ = model_->vocabularyIdentity();
    QWidget* page = nullptr;
    vocabulary_ = nullptr;
    if (account_ && model_->accountID().empty()) {
        // Signed out, the list has no account to show: the sign-in form stands in its place.
        page = wrapPage(WorkspacePage::vocabulary, accountContent(), true);
    } else if (vocabularyAccess_.transport) {
        vocabulary_ = new VocabularyPage(*vocabularyAccess_.executor, vocabularyInputs());
        page = vocabulary_;
    } else {
        page = wrapPage(WorkspacePage::vocabulary, vocabularyText(), true);
    }
    page->setEnabled(!model_->busy());
    const int slot = static_cast<int>(index(WorkspacePage::vocabulary));
    // The new page is inserted at the slot before the old one is removed, so the pages after it
    // never shift index. deleteLater leaves the destruction to the event loop, as this can run
    // from inside a model notification.
    QWidget* previous = detail_->widget(slot);
    detail_->insertWidget(slot, page);
    detail_->removeWidget(previous);
    previous->deleteLater();
    // Insertion and removal can move the stack's current index, so it is set back to the page that
    // was shown.
    detail_->setCurrentIndex(static_cast<int>(index(current_)));
    // The new page's viewport needs the paper colours too.
    applyInk();
    updateVocabularyActivity();
}

VocabularyPageModel::Inputs MainWindow::vocabularyInputs() const {
    VocabularyPageModel::Inputs inputs;
    inputs.transport = vocabularyAccess_.transport;
    inputs.baseURL = model_->baseURL();
    inputs.token = model_->token();
    inputs.tokenProvider = model_->tokenProvider();
    // Holds the model weakly and the identity of build time, so a page built for one account
    // reports false once the identity moves or the model is gone.
    inputs.isCurrentAccount = [weak = std::weak_ptr<DictationModel>(model_), identity = vocabularyIdentity_] {
        auto model = weak.lock();
        return model && model->vocabularyIdentity() == identity;
    };
    // After a save the model reloads its vocabulary; the weak pointer keeps the page from
    // extending the model's life.
    inputs.onSaved = [weak = std::weak_ptr<DictationModel>(model_)] {
        if (auto model = weak.lock()) model->refreshVocabulary(true);
    };
    inputs.defaults = model_->dependencies().settings;
    return inputs;
}

void MainWindow::updateVocabularyActivity() {
    // Active only while the window is visible and the vocabulary page is the one shown.
    if (vocabulary_) vocabulary_->setActive(isVisible() && current_ == WorkspacePage::vocabulary);
}

void MainWindow::applyInk() {
    const auto ink = DesktopAppearance::shared().palette();
    QPalette paper = detail_->palette();
    paper.setColor(QPalette::Window, toQColor(ink.paper));
    paper.setColor(QPalette::WindowText, toQColor(ink.text));
    paper.setColor(QPalette::Base, toQColor(ink.paper));
    paper.setColor(QPalette::Text, toQColor(ink.text));
    detail_->setPalette(paper);
    for (const auto page : allWorkspacePages) pageArea(page)->viewport()->setPalette(paper);
    QPalette side = sidebar_->palette();
    // The sidebar is the paper mixed 4 percent towards the text colour.
    side.setColor(QPalette::Window, toQColor(ink::mix(ink.paper, ink.text, 0.04)));
    sidebar_->setPalette(side);
    QPalette titleInk = sidebarTitle_->palette();
    titleInk.setColor(QPalette::WindowText, toQColor(ink.text));
    sidebarTitle_->setPalette(titleInk);
    for (auto* row : rows_) row->setInk(ink);
}

void MainWindow::bringForward() {
    // Always returns to the dictation page, whichever page was open.
    showPage(WorkspacePage::dictation);
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only a show requested by the program, not one coming from the window system, runs the shown
    // reaction.
    if (!event->spontaneous() && reactions_.shown) reactions_.shown();
    updateVocabularyActivity();
}

void MainWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    updateVocabularyActivity();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close is always accepted; what follows is left to the closed reaction.
    event->accept();
    if (reactions_.closed) reactions_.closed();
}

}  // namespace ovrin::app
