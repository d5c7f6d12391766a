#pragma once

#include "core/ui/Ink.h"

#include <QDBusMessage>
#include <QObject>

#include <optional>

namespace ovrin::app {

// The Ink colours and the reduce-motion setting as the desktop has them now: dark when the
// window palette is dark or the desktop portal says the user prefers dark, motion reduced when
// GNOME's animations are off. The portal is asked without waiting; its answers and its later
// changes arrive as `changed`, and so do palette changes. Main thread only.
class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    explicit DesktopAppearance(QObject* parent = nullptr);

    // One per application, made on first use and owned by the application object.
    static DesktopAppearance& shared();

    Appearance appearance() const;
    InkPalette palette() const;
    bool reduceMotion() const { return reduceMotion_; }

signals:
    void changed();

public slots:
    // The portal's SettingChanged signal: (group, key, value).
    void onSettingChanged(const QDBusMessage& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askPortal(const QString& group, const QString& key);
    void apply(const QString& group, const QString& key, const QVariant& value);

    std::optional<bool> portalPrefersDark_;
    bool reduceMotion_ = false;
};

}  // namespace ovrin::app
