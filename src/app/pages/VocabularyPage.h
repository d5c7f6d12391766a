#pragma once

#include "core/async/Executor.h"
#include "core/vocabulary/VocabularyPageModel.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ovrin::app {

class InkButton;
class InkLabel;
class SpinnerWidget;

// The vocabulary page: the account's terms with search, add, rename, remove and undo, and the
// import of terms that earlier versions kept on this computer. Everything it decides lives in
// VocabularyPageModel; the page draws the model and forwards the user's typing and clicks. It
// loads again each time it becomes active and each time the application does while it is active.
class VocabularyPage : public QWidget {
    Q_OBJECT
public:
    // `executor` is the main executor; it must outlive the page.
    VocabularyPage(async::Executor& executor, VocabularyPageModel::Inputs inputs, QWidget* parent = nullptr);
    ~VocabularyPage() override;

    // True while the page is the selected page of a visible window.
    void setActive(bool active);
    bool isActive() const { return active_; }

    const VocabularyPageModel& model() const { return *model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RowsKey {
        std::vector<std::string> terms;
        std::optional<std::string> editing;
        std::optional<std::string> removed;
        std::optional<std::string> failure;
        std::optional<std::string> failureTerm;
        std::vector<std::string> listed;
        VocabularyPageModel::Content content = VocabularyPageModel::Content::loading;
        friend bool operator==(const RowsKey&, const RowsKey&) = default;
    };

    QWidget* legacySection();
    QWidget* addSection();
    QWidget* listBox();
    QWidget* searchRow();
    QWidget* statusLine();

    void redraw();
    void rebuildContent();
    QWidget* termRow(const std::string& term);
    QWidget* normalRow(const std::string& term);
    QWidget* removedRow(const std::string& term);
    QWidget* editRow(const std::string& term);
    QWidget* failureLine(const QString& text, QWidget* parent);
    void applyFocus();
    void applyInk();

    std::shared_ptr<VocabularyPageModel> model_;
    VocabularyPageModel::Changes::Subscription subscription_;
    bool active_ = false;
    bool redrawing_ = false;
    std::optional<RowsKey> shownRows_;

    QWidget* content_ = nullptr;
    QWidget* legacy_ = nullptr;
    InkLabel* legacyNotice_ = nullptr;
    QPushButton* import_ = nullptr;
    QWidget* addRow_ = nullptr;
    QLineEdit* addField_ = nullptr;
    QPushButton* addButton_ = nullptr;
    InkLabel* fullNotice_ = nullptr;
    InkLabel* counter_ = nullptr;
    SpinnerWidget* spinner_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QWidget* search_ = nullptr;
    QLabel* searchIcon_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QToolButton* clearSearch_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLineEdit* editField_ = nullptr;
    InkLabel* editCounter_ = nullptr;
    InkButton* saveTerm_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    InkLabel* statusText_ = nullptr;
};

}  // namespace ovrin::app
