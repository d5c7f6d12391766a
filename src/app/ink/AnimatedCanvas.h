#pragma once

#include "core/ui/Ink.h"

#include <QTimer>
#include <QWidget>

namespace ovrin::app {

// The time the meters and the spinner draw for: seconds since 2001-01-01 00:00:00 UTC on the
// wall clock, the clock the level history's samples are stamped with.
double frameTime();

// A drawing that redraws itself at most 60 times a second, but only while it is shown and its
// subclass says it moves; otherwise no timer runs at all. Hidden from accessibility: the panel
// around it says what it shows.
class AnimatedCanvas : public QWidget {
    Q_OBJECT

public:
    explicit AnimatedCanvas(QWidget* parent = nullptr);

    void setInk(const InkPalette& ink);
    void setReduceMotion(bool reduceMotion);
    bool isAnimating() const { return frames_.isActive(); }

protected:
    const InkPalette& ink() const { return ink_; }
    bool reduceMotion() const { return reduceMotion_; }
    // Whether the picture changes from frame to frame in the current state.
    virtual bool moves() const = 0;
    // To be called when anything `moves` reads has changed.
    void refresh();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer frames_;
    InkPalette ink_ = ink::light;
    bool reduceMotion_ = false;
};

}  // namespace ovrin::app
