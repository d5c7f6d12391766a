#pragma once

#include "core/ui/Ink.h"

#include <QVariantAnimation>
#include <QWidget>

namespace ovrin::app {

// One key of the dictation shortcut, drawn as a small raised key that sinks and inks over while
// it is held. Its row (ShortcutKeys) speaks for it to accessibility.
class Keycap : public QWidget {
    Q_OBJECT

public:
    static constexpr int pressMilliseconds = 80;

    explicit Keycap(QString label, QWidget* parent = nullptr);

    QString label() const { return label_; }
    bool pressed() const { return pressed_; }
    void setPressed(bool pressed);
    void setInk(const InkPalette& ink);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    bool pressed_ = false;
    // 0 up, 1 held down; animated between the two.
    double depth_ = 0;
    QVariantAnimation press_;
    InkPalette ink_ = ink::light;
};

}  // namespace ovrin::app
