#pragma once

#include "core/ui/Ink.h"

#include <QPushButton>

namespace ovrin::app {

// The prominent button: a capsule of ink with its label in the paper colour, faded while it
// cannot be used. The large size is for a page's main action among wide controls.
class InkButton : public QPushButton {
    Q_OBJECT

public:
    enum class Size { regular, large };
    static constexpr double disabledOpacity = 0.35;
    static constexpr double pressedFillOpacity = 0.75;

    explicit InkButton(const QString& text, Size size = Size::regular, QWidget* parent = nullptr);

    void setInk(const InkPalette& ink);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    int horizontalPadding() const;
    int capsuleHeight() const;

    Size size_;
    InkPalette ink_ = ink::light;
};

}  // namespace ovrin::app
