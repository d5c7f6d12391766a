#pragma once

#include "core/ui/Geometry.h"
#include "core/ui/MeterMode.h"
#include "core/ui/RecordingOverlay.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovrin {

// How the recording overlay looks, where it goes and when it goes away by itself, as pure rules
// that the panel applies. The panel itself only draws and moves.
namespace overlay_layout {

// The statuses that show the level meter instead of text.
inline constexpr std::string_view listeningStatus = "Listening";
inline constexpr std::string_view finishingStatus = "Finishing…";
// The status that shows the copied confirmation.
inline constexpr std::string_view copiedStatus = "Copied";

// The meter a status shows, by exact text: none for any other status.
std::optional<MeterMode> lineMode(std::string_view status);

enum class Variant {
    recovery,  // the message and a clickable action
    copied,    // a check mark and "Copied"
    spinner,   // the audio is being worked on
    message,   // status over detail, two lines
    meter,     // the swell meter
};

Variant variant(const RecordingOverlay::Content& content);

enum class FontWeight { regular, medium, semibold };

// Text measurement in the desktop's UI font, which only the platform knows.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The advance of `text` on one line at `pixelSize`.
    virtual double width(std::string_view text, double pixelSize, FontWeight weight) const = 0;
};

// The panel's size: fixed for every variant but the recovery row, which fits its two texts.
Size size(const RecordingOverlay::Content& content, const TextMeasure& measure);

struct Screen {
    Rect geometry;
    // Without panels and docks: where the overlay is placed.
    Rect available;
    friend bool operator==(const Screen&, const Screen&) = default;
};

// The screen to show the panel on. A visible panel stays on its own screen, so it never jumps
// while it is up; a hidden one goes to the first screen under the pointer. Either way the
// primary screen is the fallback; none when there is no screen at all.
std::optional<Screen> screenFor(const std::optional<Screen>& visibleOn, std::span<const Screen> screens,
                                std::optional<Point> pointer, const std::optional<Screen>& primary);

// Centred horizontally on the screen, this far above its bottom edge (or the dock on it).
inline constexpr double bottomMargin = 24;
Rect frameOn(const Screen& screen, Size size);

// The rounded background: pill-shaped for the 36-point panels, squarer for the taller recovery.
double cornerRadius(Variant variant);

// What screen readers say for the whole panel.
std::string accessibleName(const RecordingOverlay::Content& content);

// The spinner's rotation in degrees (clockwise, 0 along the positive x axis) at `time` seconds:
// one turn every 1.2 seconds starting from the top, held at the top with reduced motion.
double spinnerRotation(double time, bool reduceMotion);

// The pending automatic hide. Every show supersedes the one before it, so a timer that fires
// for an earlier show must not take down the panel that a later show put up.
class AutoHide {
public:
    struct Timer {
        std::uint64_t show = 0;
        double seconds = 0;
        friend bool operator==(const Timer&, const Timer&) = default;
    };

    // A show: cancels any pending hide and returns the timer to start for this one, if it
    // hides itself. A negative or non-number delay hides at once.
    std::optional<Timer> shown(std::optional<double> dismissAfter);
    // The owner hid the panel: nothing pending any more.
    void hidden();
    // A timer fired: true exactly when it is the pending one, which it then consumes.
    bool fired(const Timer& timer);
    bool pending() const { return pending_.has_value(); }

private:
    std::uint64_t shows_ = 0;
    std::optional<std::uint64_t> pending_;
};

}  // namespace overlay_layout

}  // namespace ovrin
