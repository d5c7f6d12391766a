#pragma once

#include "app/ink/AnimatedCanvas.h"
#include "core/ui/LevelHistory.h"
#include "core/ui/MeterMode.h"

namespace ovrin::app {

// The dictation page's meter: a pen stroke that scrolls left with the recent levels.
class PressureLineWidget : public AnimatedCanvas {
    Q_OBJECT

public:
    explicit PressureLineWidget(const LevelHistory& levels, QWidget* parent = nullptr);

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
