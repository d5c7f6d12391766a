#pragma once

#include "core/ui/Ink.h"

#include <QWidget>

namespace ovrin::app {

// The program's mark, still, in ink: the sidebar's emblem beside the name. Decoration only.
class SwellMarkWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr double weight = 0.05;
    static constexpr double swell = 0.24;
    static constexpr int side = 20;

    explicit SwellMarkWidget(QWidget* parent = nullptr);
    void setInk(const InkPalette& ink);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InkPalette ink_ = ink::light;
};

}  // namespace ovrin::app
