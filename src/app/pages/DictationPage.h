/*
 * Declares the page widget that shares a DictationModel with other owners, calls out through the
 * two Actions callbacks, and keeps raw pointers to its child widgets together with the small state
 * it compares between changes. The single-shot timer, the animation and the model subscription are
 * held by value, so they need no Qt parent and go away with the page.
 */
#pragma once

#include "core/dictation/DictationModel.h"
#include "core/ui/Ink.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QTextEdit;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace ovrin::app {

class IconLine;
class InkButton;
class PressureLineWidget;
class ShortcutKeys;
class TranscriptSheet;

// The home page of the workspace: what dictation is doing, the live meter and transcript, a
// way to dictate onto the page itself, and the notices and footnotes around a dictation.
class DictationPage : public QWidget {
    Q_OBJECT

public:
    // Stored by value in actions_; either callback may be left empty, and an empty std::function
    // throws std::bad_function_call if it is called.
    struct Actions {
        std::function<void()> openSetup;
        std::function<void()> openAccount;
    };

    // Takes shared ownership of the model, so the model stays alive at least as long as the page.
    DictationPage(std::shared_ptr<DictationModel> model, Actions actions, QWidget* parent = nullptr);
    ~DictationPage() override;

    // What the page shows now, for tests and for accessibility checks.
    QString title() const;
    // Each getter returns the member as it stands, so it yields null until that widget has been
    // assigned.
    InkButton* primaryButton() const { return primary_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* copyButton() const { return copy_; }
    QTextEdit* liveTranscript() const { return live_; }
    QTextEdit* transcriptEditor() const { return editor_; }
    bool copied() const { return copied_; }
    std::size_t settled() const { return settled_; }
    double dryness() const { return dryness_; }

private:
    void build();
    void changed(DictationModel::Field field);
    void refresh();
    void applyInk();
    void setTitle(const QString& title);
    void transcriptChanged();
    void busyChanged();
    void setCopied(bool copied);
    void setDryness(double dryness);
    void showLiveTranscript();
    void showEditorText();
    void editorEdited();
    void copyTranscript();

    std::shared_ptr<DictationModel> model_;
    Actions actions_;
    // The page starts from the light palette until a different one is applied.
    InkPalette ink_ = ink::light;

    QLabel* title_ = nullptr;
    QGraphicsOpacityEffect* titleOpacity_ = nullptr;
    QPropertyAnimation* titleFade_ = nullptr;
    QLabel* statusText_ = nullptr;
    QWidget* shortcutHint_ = nullptr;
    ShortcutKeys* keys_ = nullptr;
    QWidget* notices_ = nullptr;
    QWidget* signInRow_ = nullptr;
    QWidget* testingBox_ = nullptr;
    QWidget* permissionsRow_ = nullptr;
    IconLine* fixture_ = nullptr;
    PressureLineWidget* meter_ = nullptr;
    TranscriptSheet* sheet_ = nullptr;
    QTextEdit* live_ = nullptr;
    QTextEdit* editor_ = nullptr;
    QLabel* placeholder_ = nullptr;
    InkButton* primary_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* wordCount_ = nullptr;
    QPushButton* copy_ = nullptr;
    QWidget* footnotes_ = nullptr;
    IconLine* pasteSent_ = nullptr;
    IconLine* insertion_ = nullptr;
    QLabel* cleanupStatus_ = nullptr;
    QLabel* vocabularyNotice_ = nullptr;
    QLabel* cleanupNotice_ = nullptr;
    QPushButton* copyOriginal_ = nullptr;
    IconLine* error_ = nullptr;
    // Non-owning lists of child widgets grouped by kind; the vectors hold pointers only and delete
    // nothing.
    std::vector<QLabel*> inkLabels_;
    std::vector<QLabel*> secondaryLabels_;
    std::vector<QPushButton*> plainButtons_;
    std::vector<IconLine*> inkLines_;

    // The transcript as it was at the previous change, to see how much of it held.
    std::string previousTranscript_;
    bool wasBusy_ = false;
    bool copied_ = false;
    std::size_t settled_ = 0;
    double dryness_ = 1.0;
    bool showingModelText_ = false;
    // Held by value rather than parented, so both are destroyed with the page itself.
    QTimer copiedReset_;
    QVariantAnimation drying_;
    // Declared last, so by the reverse order of member destruction it is torn down before every
    // other member, model_ included.
    DictationModel::Changes::Subscription subscription_;
};

}  // namespace ovrin::app
