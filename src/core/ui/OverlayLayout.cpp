/*
 * Turns the overlay's content into the way it looks and where it sits. The variant is chosen
 * first, and the size, corner radius and spoken name follow from it. The screen and frame then
 * place the panel. AutoHide numbers each show, so that only a timer started by the latest show can
 * hide the panel. The owner must call shown for every show and hidden for every hide.
 */
#include "core/ui/OverlayLayout.h"

#include <algorithm>
#include <cmath>

namespace ovrin::overlay_layout {

namespace {

constexpr Size copiedSize{96, 36};
constexpr Size compactSize{72, 36};
constexpr Size messageSize{240, 36};
constexpr double recoveryHeight = 44;
constexpr double recoveryFontSize = 13;
constexpr double recoveryActionMinimumWidth = 36;
constexpr double recoveryGap = 16;
constexpr double recoveryPadding = 16;
constexpr double spinnerPeriod = 1.2;
constexpr double spinnerTop = -90;

}  // namespace

std::optional<MeterMode> lineMode(std::string_view status) {
    if (status == listeningStatus) return MeterMode::listening;
    if (status == finishingStatus) return MeterMode::finishing;
    return std::nullopt;
}

// The checks run in priority order. A recovery action beats "Copied", and processing beats any
// status text, so a processing "Listening" shows the spinner.
Variant variant(const RecordingOverlay::Content& content) {
    if (content.recover) return Variant::recovery;
    if (content.status == copiedStatus) return Variant::copied;
    if (content.processing) return Variant::spinner;
    if (!lineMode(content.status)) return Variant::message;
    return Variant::meter;
}

Size size(const RecordingOverlay::Content& content, const TextMeasure& measure) {
    switch (variant(content)) {
    case Variant::recovery: {
        // Widths are rounded up to whole pixels. Example: a 120.3 message and a 20 action give 121
        // + 36 (the minimum) + 16 + 32 = 205 wide and 44 tall.
        const double message = std::ceil(measure.width(content.status, recoveryFontSize, FontWeight::regular));
        const double action = std::ceil(measure.width(content.recoveryTitle, recoveryFontSize, FontWeight::semibold));
        return {message + std::max(action, recoveryActionMinimumWidth) + recoveryGap + 2 * recoveryPadding,
                recoveryHeight};
    }
    case Variant::copied: return copiedSize;
    case Variant::spinner:
    case Variant::meter: return compactSize;
    case Variant::message: return messageSize;
    }
    // Reached only for a value outside the enumerators.
    return messageSize;
}

std::optional<Screen> screenFor(const std::optional<Screen>& visibleOn, std::span<const Screen> screens,
                                std::optional<Point> pointer, const std::optional<Screen>& primary) {
    if (visibleOn) return visibleOn;
    if (pointer) {
        const auto under =
            std::ranges::find_if(screens, [&](const Screen& s) { return s.geometry.contains(*pointer); });
        if (under != screens.end()) return *under;
    }
    return primary;
}

// Example: on an available area 1440 wide with its bottom at 900, a 72×36 panel gets x = 720 − 36
// = 684 and y = 900 − 24 − 36 = 840.
Rect frameOn(const Screen& screen, Size size) {
    const Rect& area = screen.available;
    return {area.midX() - size.width * 0.5, area.bottom() - bottomMargin - size.height, size.width, size.height};
}

double cornerRadius(Variant variant) { return variant == Variant::recovery ? 12 : 18; }

std::string accessibleName(const RecordingOverlay::Content& content) {
    if (content.recover) return "Dictation needs attention";
    return content.status + ", " + content.detail;
}

// Example: time 1.5 gives phase 0.3, a quarter turn, so 90 − 90 = 0. Time −0.3 wraps to 0.9,
// giving 270 − 90 = 180. A non-finite time stays at the top.
double spinnerRotation(double time, bool reduceMotion) {
    if (reduceMotion || !std::isfinite(time)) return spinnerTop;
    double phase = std::fmod(time, spinnerPeriod);
    if (phase < 0) phase += spinnerPeriod;
    return phase / spinnerPeriod * 360 + spinnerTop;
}

std::optional<AutoHide::Timer> AutoHide::shown(std::optional<double> dismissAfter) {
    // Incrementing first gives each show a new number, and clearing pending means a show without a
    // delay leaves nothing to fire.
    ++shows_;
    pending_.reset();
    if (!dismissAfter) return std::nullopt;
    pending_ = shows_;
    // A NaN delay fails the comparison and becomes 0.
    const double seconds = *dismissAfter > 0 ? *dismissAfter : 0;  // also catches NaN
    return Timer{shows_, seconds};
}

void AutoHide::hidden() { pending_.reset(); }

bool AutoHide::fired(const Timer& timer) {
    // Example: after show 2, a timer from show 1 no longer matches pending, so it returns false
    // and the panel stays up.
    if (pending_ != timer.show) return false;
    pending_.reset();
    return true;
}

}  // namespace ovrin::overlay_layout
