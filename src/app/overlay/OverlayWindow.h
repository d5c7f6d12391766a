#pragma once

#include "core/ui/LevelHistory.h"
#include "core/ui/OverlayLayout.h"
#include "core/ui/RecordingOverlay.h"

#include <QTimer>

#include <memory>
#include <optional>

namespace ovrin::app {

class OverlayPanel;

// The recording overlay on the desktop: sizes the panel for what it shows, places it near the
// bottom of the screen the user works on, and takes it down by itself when asked to. Showing
// it never activates the application or moves the keyboard focus.
class OverlayWindow : public RecordingOverlay {
public:
    explicit OverlayWindow(const LevelHistory& levels);
    ~OverlayWindow() override;

    void show(Content content) override;
    void hide() override;

    OverlayPanel& panel() { return *panel_; }

private:
    void applyAppearance();
    void place(Size size);
    void dismiss();

    std::unique_ptr<OverlayPanel> panel_;
    overlay_layout::AutoHide autoHide_;
    std::optional<overlay_layout::AutoHide::Timer> pendingHide_;
    QTimer dismissal_;
};

std::unique_ptr<RecordingOverlay> makeOverlayWindow(const LevelHistory& levels);

}  // namespace ovrin::app
