/*
 * Checks the recording overlay's layout rules: which variant a content shows, how big it is, which
 * screen and frame it takes, its corner radius, accessible name and spinner angle, and the
 * AutoHide timer. FakeMeasure gives text a fixed width per byte and records every pixel size asked
 * for, so the size test also confirms that all text is measured at 13 pixels. The content helper
 * builds a Content with a fixed detail and installs a recovery action only when asked.
 */
#include "core/ui/OverlayLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace ovrin;
using namespace ovrin::overlay_layout;

namespace {

// Regular text is 6.3 pixels a character, semibold 7.5, so widths have fractions to round up.
class FakeMeasure : public TextMeasure {
public:
    double width(std::string_view text, double pixelSize, FontWeight weight) const override {
        sizes.push_back(pixelSize);
        // "Paste failed" is 12 × 6.3 = 75.6 in regular weight, and "Open Ovrin" 10 × 7.5 = 75 in
        // semibold.
        return static_cast<double>(text.size()) * (weight == FontWeight::semibold ? 7.5 : 6.3);
    }
    mutable std::vector<double> sizes;
};

RecordingOverlay::Content content(std::string status, bool processing = false, bool recover = false,
                                  std::string recoveryTitle = "Open Ovrin") {
    RecordingOverlay::Content result;
    result.status = std::move(status);
    result.detail = "Hold Fn to dictate";
    result.processing = processing;
    result.recoveryTitle = std::move(recoveryTitle);
    // recover stays empty unless asked for; an installed action is what makes variant choose the
    // recovery layout.
    if (recover) result.recover = [] {};
    return result;
}

TEST(OverlayLayout, OnlyTheTwoMeterStatusesShowAMeter) {
    // Only the exact strings match; a different ellipsis, case or trailing space gives no meter.
    EXPECT_EQ(lineMode("Listening"), MeterMode::listening);
    EXPECT_EQ(lineMode("Finishing…"), MeterMode::finishing);
    for (const auto* status : {"Finishing...", "listening", "Listening ", "", "Starting…", "Copied"})
        EXPECT_EQ(lineMode(status), std::nullopt) << status;
}

TEST(OverlayLayout, VariantAndSizeFollowTheContent) {
    struct Case {
        RecordingOverlay::Content content;
        Variant variant;
        Size size;
    };
    // A recovery action wins over every other variant, Copied wins over processing, and processing
    // wins over the meter statuses; anything else is a message. The recovery width is the status
    // width rounded up, plus the semibold action width with a 36-pixel minimum, plus 16 and 32;
    // "Copied" measures 6 × 6.3 = 37.8, rounded to 38.
    const std::vector<Case> cases{
        {content("Listening"), Variant::meter, {72, 36}},
        {content("Finishing…"), Variant::meter, {72, 36}},
        {content("Copied"), Variant::copied, {96, 36}},
        {content("Copied", true), Variant::copied, {96, 36}},
        {content("Cleaning up…", true), Variant::spinner, {72, 36}},
        {content("Listening", true), Variant::spinner, {72, 36}},
        {content("Microphone access needed"), Variant::message, {240, 36}},
        {content(""), Variant::message, {240, 36}},
        // "Paste failed" is 75.6 pixels, rounded up to 76; "Open Ovrin" 75 semibold.
        {content("Paste failed", false, true), Variant::recovery, {76 + 75 + 16 + 32, 44}},
        {content("Copied", true, true), Variant::recovery, {38 + 75 + 16 + 32, 44}},
        // A short action keeps its 36-pixel minimum.
        {content("Paste failed", false, true, "Go"), Variant::recovery, {76 + 36 + 16 + 32, 44}},
    };
    for (const auto& [given, variant, size] : cases) {
        EXPECT_EQ(overlay_layout::variant(given), variant) << given.status;
        const FakeMeasure measure;
        EXPECT_EQ(overlay_layout::size(given, measure), size) << given.status;
        for (const double pixels : measure.sizes) EXPECT_EQ(pixels, 13);
    }
}

TEST(OverlayLayout, AHiddenPanelGoesToTheScreenUnderThePointerAndAShownOneStays) {
    const Screen left{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
    const Screen right{{1920, -200, 2560, 1440}, {1920, -168, 2560, 1408}};
    const std::vector<Screen> screens{left, right};
    struct Case {
        std::optional<Screen> visibleOn;
        std::optional<Point> pointer;
        std::optional<Screen> primary;
        std::optional<Screen> chosen;
    };
    // A visible panel keeps its screen; otherwise the screen whose frame holds the pointer is
    // chosen, with the left edge inside and the right and bottom edges outside, and failing that
    // the primary, which may itself be absent.
    const std::vector<Case> cases{
        {std::nullopt, Point{2500, 700}, left, right},
        {std::nullopt, Point{100, 100}, right, left},
        {left, Point{2500, 700}, right, left},  // stays while it is up
        {right, Point{100, 100}, left, right},
        {std::nullopt, Point{1920, 10}, left, right},  // the shared edge belongs to the right
        {std::nullopt, Point{1919.5, 10}, right, left},
        {std::nullopt, Point{100, 1080}, right, right},  // below every screen: the primary
        {std::nullopt, std::nullopt, left, left},
        {std::nullopt, Point{-5, -5}, std::nullopt, std::nullopt},
    };
    for (const auto& [visibleOn, pointer, primary, chosen] : cases)
        EXPECT_EQ(screenFor(visibleOn, screens, pointer, primary), chosen)
            << (pointer ? pointer->x : -1) << "," << (pointer ? pointer->y : -1);
    // With no screens and no primary there is nothing to choose.
    EXPECT_EQ(screenFor(std::nullopt, {}, Point{1, 1}, std::nullopt), std::nullopt);
}

TEST(OverlayLayout, SitsCentredAboveTheBottomOfTheAvailableArea) {
    const Screen screen{{1920, -200, 2560, 1440}, {1920, -168, 2560, 1400}};
    // The panel is centred on the available area's width and placed 24 pixels above that area's
    // bottom, here -168 + 1400 = 1232; odd widths leave half-pixel positions such as 99.5.
    EXPECT_EQ(frameOn(screen, {72, 36}), (Rect{1920 + 1280 - 36, 1232 - 24 - 36, 72, 36}));
    EXPECT_EQ(frameOn(screen, {199, 44}), (Rect{1920 + 1280 - 99.5, 1232 - 24 - 44, 199, 44}));
}

TEST(OverlayLayout, RecoveryIsSquarerAndNamedForItsPurpose) {
    EXPECT_EQ(cornerRadius(Variant::recovery), 12);
    for (const auto variant : {Variant::copied, Variant::spinner, Variant::message, Variant::meter})
        EXPECT_EQ(cornerRadius(variant), 18);

    EXPECT_EQ(accessibleName(content("Listening")), "Listening, Hold Fn to dictate");
    auto empty = content("Sign in to dictate");
    empty.detail.clear();
    // The name is status and detail joined by a comma and a space even when detail is empty; a
    // recovery overlay uses a fixed name instead.
    EXPECT_EQ(accessibleName(empty), "Sign in to dictate, ");
    EXPECT_EQ(accessibleName(content("Paste failed", false, true)), "Dictation needs attention");
}

TEST(OverlayLayout, SpinnerTurnsOnceEveryOnePointTwoSecondsFromTheTop) {
    struct Case {
        double time;
        double degrees;
    };
    // The angle is -90 plus 360 times the time's position within a 1.2 s turn, wrapped so negative
    // times fall in the same cycle: -0.3 gives 180 and 757382400.6 gives 90.
    for (const auto& [time, degrees] :
         std::vector<Case>{{0, -90}, {0.3, 0}, {0.9, 180}, {1.2, -90}, {757382400.6, 90}, {-0.3, 180}})
        EXPECT_NEAR(spinnerRotation(time, false), degrees, 1e-3) << time;
    // With the second argument true, or with a NaN time, the spinner holds at -90.
    EXPECT_EQ(spinnerRotation(0.3, true), -90);
    EXPECT_EQ(spinnerRotation(NAN, false), -90);
}

TEST(OverlayLayout, OnlyTheLatestShowsTimerHidesThePanel) {
    AutoHide hide;
    // Each shown call with a delay returns a token carrying it; fired is true only for the latest
    // armed token, and only once.
    const auto copied = hide.shown(1.5);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->seconds, 1.5);
    EXPECT_TRUE(hide.pending());

    // A show without a delay disarms the earlier one: the panel stays up.
    EXPECT_EQ(hide.shown(std::nullopt), std::nullopt);
    EXPECT_FALSE(hide.pending());
    EXPECT_FALSE(hide.fired(*copied));

    // Two shows within the delay: only the second one's timer counts, once.
    const auto first = hide.shown(20);
    const auto second = hide.shown(1.5);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(hide.fired(*first));
    EXPECT_TRUE(hide.fired(*second));
    EXPECT_FALSE(hide.fired(*second));

    // The owner's hide cancels.
    const auto cancelled = hide.shown(1.5);
    hide.hidden();
    EXPECT_FALSE(hide.fired(*cancelled));

    // Negative and NaN delays come back as 0 seconds.
    for (const double nonsense : {-3.0, std::nan("")}) EXPECT_EQ(hide.shown(nonsense)->seconds, 0);
}

}  // namespace
