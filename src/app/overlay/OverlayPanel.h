#pragma once

#include "core/ui/Ink.h"
#include "core/ui/LevelHistory.h"
#include "core/ui/OverlayLayout.h"
#include "core/ui/RecordingOverlay.h"

#include <QWidget>

namespace ovrin::app {

class RecoveryButton;
class SpinnerWidget;
class SwellMeterWidget;

// The overlay's window: a rounded panel that floats above everything, never takes focus and
// lets clicks through to the application below unless it offers a recovery action. It draws
// what it is given; where it goes and when it goes away is its owner's business.
class OverlayPanel : public QWidget {
    Q_OBJECT

public:
    explicit OverlayPanel(const LevelHistory& levels);

    // Shows `content` from now on; the owner sizes and places the panel.
    void setContent(const RecordingOverlay::Content& content);
    void setInk(const InkPalette& ink, bool reduceMotion);

    const InkPalette& ink() const { return ink_; }
    overlay_layout::Variant variant() const { return variant_; }
    SwellMeterWidget& meter() { return *meter_; }
    SpinnerWidget& spinner() { return *spinner_; }
    RecoveryButton& recoveryButton() { return *recoveryButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setTransparentForInput(bool transparent);
    void placeChildren();
    void paintRecoveryMessage(QPainter& painter);
    void paintCopied(QPainter& painter);
    void paintMessage(QPainter& painter);

    RecordingOverlay::Content content_;
    overlay_layout::Variant variant_ = overlay_layout::Variant::message;
    InkPalette ink_ = ink::light;
    bool transparentForInput_ = true;
    bool opaque_ = false;
    SwellMeterWidget* meter_;
    SpinnerWidget* spinner_;
    RecoveryButton* recoveryButton_;
};

}  // namespace ovrin::app
