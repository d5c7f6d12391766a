#pragma once

#include "core/ui/Ink.h"

#include <QAbstractButton>

namespace ovrin::app {

// The overlay's recovery action: a plain label, underlined while the pointer is over it, that
// never takes keyboard focus.
class RecoveryButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit RecoveryButton(QWidget* parent = nullptr);

    void setInk(const InkPalette& ink);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    InkPalette ink_ = ink::light;
};

}  // namespace ovrin::app
