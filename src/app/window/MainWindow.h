#pragma once

#include "core/dictation/DictationModel.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace ovrin::app {

class PressureLineWidget;

// The main window "Ovrin": what dictation is doing, the last result and how to start one.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 860;
    static constexpr int defaultHeight = 620;

    struct Reactions {
        // The window came up: the key listener, the overlay and the vocabulary catch up.
        std::function<void()> shown;
        // The user closed it; the program decides whether it keeps running.
        std::function<void()> closed;
    };

    MainWindow(std::shared_ptr<DictationModel> model, QString storageNote, Reactions reactions);
    ~MainWindow() override;

    // Shows the window in front, as from the menu or a second start of the program.
    void bringForward();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void applyInk();

    std::shared_ptr<DictationModel> model_;
    Reactions reactions_;
    QLabel* phase_ = nullptr;
    PressureLineWidget* meter_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* copy_ = nullptr;
    DictationModel::Changes::Subscription subscription_;
};

}  // namespace ovrin::app
