#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ovrin {

// The small floating panel that tells the user what dictation is doing while they stay in
// another application. The controller decides what it says; the panel decides how it looks and
// where it goes. Main executor only.
class RecordingOverlay {
public:
    using Action = std::function<void()>;

    struct Content {
        std::string status;
        std::string detail;
        // The dictated audio is being worked on without the microphone: a spinner, not a meter.
        bool processing = false;
        // Hides itself after this many seconds unless shown again; none keeps it up.
        std::optional<double> dismissAfter;
        std::string recoveryTitle = "Open Ovrin";
        // When present the panel offers it under `recoveryTitle` and takes clicks.
        Action recover;
    };

    virtual ~RecordingOverlay() = default;

    // Shows the panel, or updates it in place, cancelling any pending automatic hide.
    virtual void show(Content content) = 0;
    // Cancels the pending automatic hide and takes the panel down. Immediate and idempotent.
    virtual void hide() = 0;

protected:
    RecordingOverlay() = default;
    RecordingOverlay(const RecordingOverlay&) = delete;
    RecordingOverlay& operator=(const RecordingOverlay&) = delete;
};

}  // namespace ovrin
