#pragma once

#include "core/dictation/DictationModel.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ovrin::app {

class InkLabel;
class InkSwitch;
class PermissionState;

// The settings page: which key dictates, whether transcripts are cleaned up, the language, an
// optional transcription server on this computer, the two permissions dictation needs and how
// to repair them, and the version. Every control acts on
// the controller at once; the page keeps no state of its own but the microphone's last answer.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // What the page needs from outside the controller.
    struct Environment {
        // The program's version; none in a build that does not know it.
        std::optional<std::string> version = std::nullopt;
        // Whether an input device reports Fn, so that it can be offered.
        bool fnKeyObservable = false;
        // Whether the keyboard layout makes Right Alt AltGr, which the page then explains.
        bool rightAltTypesCharacters = false;
        // Opens the desktop's sound settings where it has known ones.
        std::function<void()> openSoundSettings = nullptr;
        // Shows the account service's address and token, for development builds.
        bool developmentSection = false;
    };

    SettingsPage(std::shared_ptr<DictationModel> model, Environment environment, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // The keyboard layout changed.
    void setRightAltTypesCharacters(bool altGr);

private:
    QWidget* shortcutSection();
    QWidget* writingSection();
    QWidget* transcriptionServerSection();
    QWidget* permissionsSection();
    QWidget* developmentSection();

    void refresh(DictationModel::Field field);
    void refreshShortcut();
    void refreshAccessibility();
    void refreshMicrophone();
    void refreshAccount();
    void chooseShortcut(int index);
    void storeTranscriptionServer();

    std::shared_ptr<DictationModel> model_;
    Environment environment_;
    bool microphoneAllowed_ = false;

    QWidget* content_ = nullptr;
    QComboBox* shortcut_ = nullptr;
    InkLabel* fnGuidance_ = nullptr;
    InkLabel* layoutNote_ = nullptr;
    InkSwitch* cleanup_ = nullptr;
    PermissionState* accessibility_ = nullptr;
    QPushButton* openAccessibility_ = nullptr;
    PermissionState* microphone_ = nullptr;
    QPushButton* openSoundSettings_ = nullptr;
    QWidget* guidanceBlock_ = nullptr;
    InkLabel* guidance_ = nullptr;
    QLineEdit* baseURL_ = nullptr;
    QLineEdit* token_ = nullptr;
    QLineEdit* transcriptionAddress_ = nullptr;
    QLineEdit* transcriptionModel_ = nullptr;
    InkLabel* transcriptionProblem_ = nullptr;
    DictationModel::Changes::Subscription subscription_;
};

}  // namespace ovrin::app
