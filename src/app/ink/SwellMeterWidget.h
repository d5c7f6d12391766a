#pragma once

#include "app/ink/AnimatedCanvas.h"
#include "core/ui/LevelHistory.h"
#include "core/ui/MeterMode.h"

namespace ovrin::app {

// The overlay's compact meter: a thin line whose middle swells with the microphone level.
class SwellMeterWidget : public AnimatedCanvas {
    Q_OBJECT

public:
    explicit SwellMeterWidget(const LevelHistory& levels, QWidget* parent = nullptr);

    void setMode(MeterMode mode);
    MeterMode mode() const { return mode_; }

protected:
    bool moves() const override { return isLive(mode_); }
    void paintEvent(QPaintEvent* event) override;

private:
    const LevelHistory& levels_;
    MeterMode mode_ = MeterMode::resting;
};

}  // namespace ovrin::app
