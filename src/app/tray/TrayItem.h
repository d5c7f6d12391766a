#pragma once

#include "core/dictation/DictationModel.h"
#include "core/ui/TrayInk.h"

#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace ovrin::app {

// The tray item: the mark, which swells while the microphone is open, and the menu of dictation
// commands, rebuilt whenever the state it shows moves. The mark is drawn for the bar it sits on,
// not in the window's text colour, and again when the desktop's theme changes. Main thread only.
class TrayItem final : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openWindow;
        std::function<void()> quit;
    };

    // Whether the desktop shows tray items at all (many GNOME sessions do not).
    static bool available();

    TrayItem(std::shared_ptr<DictationModel> model, Actions actions, QObject* parent = nullptr);
    ~TrayItem() override;

    void show();
    // The menu as it stands, for tests and pictures.
    QMenu* menu() const { return menu_.get(); }

private:
    void rebuildMenu();
    // Reads the bar again (its colour, the desktop's theme) and redraws the mark for it.
    void followPanel();
    void updateIcon();

    std::shared_ptr<DictationModel> model_;
    Actions actions_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    TrayPanel panel_;
    // A tray that looks icons up by name gets the installed symbolic one and colours it itself.
    bool symbolic_ = false;
    DictationModel::Changes::Subscription subscription_;
};

}  // namespace ovrin::app
