#pragma once

#include "app/pages/SettingsPage.h"
#include "app/pages/VocabularyPage.h"
#include "app/window/WorkspacePage.h"
#include "core/account/AccountSessionClient.h"
#include "core/dictation/DictationModel.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace ovrin::app {

class DictationPage;
class SidebarRow;

// The workspace window "Ovrin": a sidebar of pages and the selected page beside it. Every page
// is built once and kept, so switching away and back keeps what was typed and scrolled.
// Where the vocabulary page sends its requests: the controller's own transport, on the main
// executor. Without a transport the page only says where the vocabulary is kept.
struct WorkspaceVocabularyAccess {
    async::Executor* executor = nullptr;
    std::shared_ptr<HttpTransport> transport;
};

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 860;
    static constexpr int defaultHeight = 620;
    static constexpr int minimumWidth = 780;
    static constexpr int minimumHeight = 520;

    struct Reactions {
        // The window came up: the key listener, the overlay and the vocabulary catch up.
        std::function<void()> shown;
        // The user closed it; the program decides whether it keeps running.
        std::function<void()> closed;
    };

    using VocabularyAccess = WorkspaceVocabularyAccess;

    // With an `account` client, the Account page signs in and out, and the Vocabulary page asks
    // to sign in while nobody is; it needs the vocabulary's executor. Without one, `storageNote`
    // is said on the account page when the vocabulary is kept on this computer,
    // with no account behind it; empty otherwise. `settings` is what the settings page needs from
    // outside the controller.
    MainWindow(std::shared_ptr<DictationModel> model, QString storageNote, Reactions reactions,
               SettingsPage::Environment settings = {}, VocabularyAccess vocabulary = {},
               std::shared_ptr<AccountSessionClient> account = {});
    ~MainWindow() override;

    // Shows the window in front on the dictation page, as from the menu, the overlay's recovery
    // action or a second start of the program.
    void bringForward();
    void showPage(WorkspacePage page);
    WorkspacePage currentPage() const { return current_; }
    // The page's scrolling area, as it sits in the window.
    QScrollArea* pageArea(WorkspacePage page) const;
    DictationPage* dictationPage() const { return dictation_; }
    VocabularyPage* vocabularyPage() const { return vocabulary_; }
    SettingsPage* settingsPage() const { return settings_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static std::size_t index(WorkspacePage page) { return static_cast<std::size_t>(page); }
    // What the window shows for `page`: the page itself, or the scrolling area it was put in.
    QWidget* shownPage(WorkspacePage page) const;
    QWidget* buildSidebar();
    QScrollArea* wrapPage(WorkspacePage page, QWidget* content, bool titled);
    QWidget* textPage(const QStringList& paragraphs);
    void applyInk();
    // A page for the account the controller now serves; the one before is discarded with its state.
    void rebuildVocabularyPage();
    VocabularyPageModel::Inputs vocabularyInputs() const;
    bool vocabularyFollowsAccount() const;
    QWidget* accountContent();
    QWidget* vocabularyText();
    void updateVocabularyActivity();

    std::shared_ptr<DictationModel> model_;
    QString storageNote_;
    Reactions reactions_;
    WorkspacePage current_ = WorkspacePage::dictation;
    QWidget* sidebar_ = nullptr;
    QLabel* sidebarTitle_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    DictationPage* dictation_ = nullptr;
    VocabularyAccess vocabularyAccess_;
    std::shared_ptr<AccountSessionClient> account_;
    VocabularyPage* vocabulary_ = nullptr;
    SettingsPage* settings_ = nullptr;
    std::string vocabularyIdentity_;
    std::array<SidebarRow*, 4> rows_{};
    DictationModel::Changes::Subscription subscription_;
};

}  // namespace ovrin::app
