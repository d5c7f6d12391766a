#pragma once

#include "app/ink/AnimatedCanvas.h"

namespace ovrin::app {

// An open circle turning once every 1.2 seconds while the dictated audio is worked on; a still
// arc from the top when motion is reduced.
class SpinnerWidget : public AnimatedCanvas {
    Q_OBJECT

public:
    explicit SpinnerWidget(QWidget* parent = nullptr);

    static constexpr int side = 14;

protected:
    bool moves() const override { return !reduceMotion(); }
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ovrin::app
