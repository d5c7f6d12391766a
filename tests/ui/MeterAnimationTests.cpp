/*
 * Checks when the two level meters and the spinner run their animation. A meter animates only in
 * the listening and finishing modes, and only while it is shown. The spinner turns only while
 * shown and while reduced motion is off. The typed suite runs the same two meter tests on each
 * meter type, each meter built over the fixture's level history.
 */
#include "UiApplication.h"

#include "app/ink/PressureLineWidget.h"
#include "app/ink/SpinnerWidget.h"
#include "app/ink/SwellMeterWidget.h"

#include <gtest/gtest.h>

namespace ovrin::app {
namespace {

template <typename Meter>
class LiveMeter : public ::testing::Test {
protected:
    QApplication& application = test::uiApplication();  // before any widget
    LevelHistory levels;
};

using Meters = ::testing::Types<SwellMeterWidget, PressureLineWidget>;
TYPED_TEST_SUITE(LiveMeter, Meters);

TYPED_TEST(LiveMeter, RedrawsOnlyInLiveModesWhileShown) {
    TypeParam meter(this->levels);
    meter.resize(48, 20);
    meter.show();
    for (const auto mode : {MeterMode::listening, MeterMode::resting, MeterMode::finishing, MeterMode::done,
                            MeterMode::listening, MeterMode::failed}) {
        meter.setMode(mode);
        // Only listening and finishing animate. The sequence comes back to listening after done,
        // which shows that a live mode starts the animation again.
        EXPECT_EQ(meter.isAnimating(), mode == MeterMode::listening || mode == MeterMode::finishing)
            << static_cast<int>(mode);
    }
    meter.setMode(MeterMode::listening);
    meter.hide();
    EXPECT_FALSE(meter.isAnimating());
    meter.show();
    // Showing the meter again resumes the animation without setting the mode anew.
    EXPECT_TRUE(meter.isAnimating());
}

TYPED_TEST(LiveMeter, StaysStillWhenHiddenWhateverTheMode) {
    TypeParam meter(this->levels);
    meter.setMode(MeterMode::listening);
    // The meter was never shown, so even the listening mode leaves it still.
    EXPECT_FALSE(meter.isAnimating());
}

TEST(Spinner, TurnsOnlyWhileShownAndMotionIsAllowed) {
    test::uiApplication();
    SpinnerWidget spinner;
    EXPECT_FALSE(spinner.isAnimating());
    spinner.show();
    EXPECT_TRUE(spinner.isAnimating());
    spinner.setReduceMotion(true);
    EXPECT_FALSE(spinner.isAnimating());
    spinner.setReduceMotion(false);
    EXPECT_TRUE(spinner.isAnimating());
    spinner.hide();
    EXPECT_FALSE(spinner.isAnimating());
}

}  // namespace
}  // namespace ovrin::app
