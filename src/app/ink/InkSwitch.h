#pragma once

#include <QAbstractButton>

namespace ovrin::app {

// An on/off switch drawn in ink: a capsule filled in Ink.secondary when on, with the knob at the
// end it points to. Space toggles it, and it is announced as a toggle button.
class InkSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit InkSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ovrin::app
