/*
 * Puts the dictation state in the system tray: a QSystemTrayIcon with a context menu rebuilt from
 * tray_menu::items whenever the model reports a change to phase, busy, recording or the last
 * result. followPanel picks how the mark is drawn, at construction and on each desktop appearance
 * change. With a status notifier host and both themed symbols installed, the icon is looked up by
 * name; otherwise a mark is painted in the ink trayInk derives from the panel just read. A change
 * of recording redraws the icon through updateIcon, in whichever mode followPanel last settled on.
 */
#include "app/tray/TrayItem.h"

#include "app/QtText.h"
#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkPainting.h"
#include "app/ink/TrayMark.h"
#include "core/ui/TrayMenu.h"
#include "platform/desktop/TrayPanelReading.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace ovrin::app {

namespace {

// Installed with the program into the icon theme (hicolor, status icons).
constexpr auto idleSymbol = "ovrin-tray-symbolic";
constexpr auto recordingSymbol = "ovrin-tray-recording-symbolic";

}  // namespace

bool TrayItem::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

TrayItem::TrayItem(std::shared_ptr<DictationModel> model, Actions actions, QObject* parent)
    : QObject(parent), model_(std::move(model)), actions_(std::move(actions)), menu_(std::make_unique<QMenu>()) {
    // The icon is parented to this item, but the menu is held by menu_ because setContextMenu does
    // not take ownership of it.
    icon_ = new QSystemTrayIcon(this);
    icon_->setToolTip(qt(tray_menu::accessibleName));
    icon_->setContextMenu(menu_.get());
    menu_->setAccessibleName(qt(tray_menu::accessibleName));
    // A left click opens the menu too, as a tray item with only a menu should.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
    });
    // A recording change both rebuilds the menu and redraws the icon; other fields are ignored.
    subscription_ = model_->observe([this](DictationModel::Field field) {
        using Field = DictationModel::Field;
        if (field == Field::phase || field == Field::busy || field == Field::recording || field == Field::lastResult)
            rebuildMenu();
        if (field == Field::recording) updateIcon();
    });
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, [this] { followPanel(); });
    // Both run before show, so the menu and the icon are in place when the item first appears;
    // followPanel ends by calling updateIcon.
    rebuildMenu();
    followPanel();
}

TrayItem::~TrayItem() = default;

void TrayItem::show() { icon_->show(); }

void TrayItem::rebuildMenu() {
    using tray_menu::Command;
    menu_->clear();
    // The last flag says only whether there is a result to copy, not what it is.
    const tray_menu::State state{model_->phase(), model_->busy(), model_->recording(), !model_->lastResult().empty()};
    for (const auto& item : tray_menu::items(state)) {
        if (item.command == Command::separator) {
            menu_->addSeparator();
            continue;
        }
        // A phase item gets an action with no handler, so it shows the state as a plain entry.
        QAction* action = menu_->addAction(qt(item.title));
        action->setEnabled(item.enabled);
        std::function<void()> run;
        switch (item.command) {
        case Command::phase:
        case Command::separator: break;
        case Command::openWindow: run = actions_.openWindow; break;
        // Each lambda captures its own copy of the model pointer rather than this.
        case Command::finishDictation: run = [model = model_] { model->stop(); }; break;
        case Command::cancelDictation: run = [model = model_] { model->cancel(); }; break;
        case Command::copyLastResult: run = [model = model_] { model->copyResult(); }; break;
        case Command::quit: run = actions_.quit; break;
        }
        // Queued, so the menu is never rebuilt from inside its own action.
        if (run)
            connect(
                action, &QAction::triggered, this, [run] { run(); }, Qt::QueuedConnection);
    }
}

void TrayItem::followPanel() {
    // The symbolic path needs all three: a host, and both named icons in the theme.
    symbolic_ = platform::statusNotifierHostPresent() && QIcon::hasThemeIcon(QString::fromLatin1(idleSymbol)) &&
                QIcon::hasThemeIcon(QString::fromLatin1(recordingSymbol));
    panel_ = platform::readTrayPanel();
    updateIcon();
}

void TrayItem::updateIcon() {
    const bool writing = model_->recording();
    if (symbolic_) {
        icon_->setIcon(QIcon::fromTheme(QString::fromLatin1(writing ? recordingSymbol : idleSymbol)));
        return;
    }
    // Fallback: paint the mark in colours chosen for the panel read by followPanel.
    const TrayInk ink = trayInk(panel_);
    icon_->setIcon(trayMark(writing, toQColor(ink.mark), toQColor(ink.halo)));
}

}  // namespace ovrin::app
