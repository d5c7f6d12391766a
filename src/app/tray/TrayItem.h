#pragma once

#include "core/dictation/DictationModel.h"

#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace ovrin::app {

// The tray item: the mark, which swells while the microphone is open, and the menu of dictation
// commands, rebuilt whenever the state it shows moves. Main thread only.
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
    void updateIcon();

    std::shared_ptr<DictationModel> model_;
    Actions actions_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    DictationModel::Changes::Subscription subscription_;
};

}  // namespace ovrin::app
