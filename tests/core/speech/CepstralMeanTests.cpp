/*
 * Checks CepstralMean's text form: parse reads a comma-separated list that must have exactly the
 * model's length, and format writes one that parse reads back to the same values. isPlausible
 * judges a list of floats on its own. Malformed text, or text holding non-finite or out-of-range
 * values, yields no mean at all rather than a partial one.
 */
#include "core/speech/CepstralMean.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ovrin;

namespace {

// The US English model's own starting mean.
const std::string modelDefault = "41.00,-5.29,-0.12,5.09,2.48,-4.07,-1.37,-1.78,-5.08,-2.05,-6.45,-1.42,1.17";

TEST(CepstralMean, ASavedMeanComesBackAsItWasWritten) {
    // A trailing newline is accepted.
    const auto mean = CepstralMean::parse(modelDefault + "\n", 13);
    ASSERT_TRUE(mean);
    EXPECT_FLOAT_EQ((*mean)[0], 41.0f);
    EXPECT_FLOAT_EQ((*mean)[12], 1.17f);
    // Formatting and parsing again must reproduce the same 13 floats, not just close ones.
    EXPECT_EQ(CepstralMean::parse(CepstralMean::format(*mean), 13), mean);
}

struct AbsurdRow {
    std::string name;
    std::string text;
    friend void PrintTo(const AbsurdRow& row, std::ostream* out) { *out << row.name; }
};

class AbsurdCepstralMean : public ::testing::TestWithParam<AbsurdRow> {};

TEST_P(AbsurdCepstralMean, IsNotTakenBack) { EXPECT_EQ(CepstralMean::parse(GetParam().text, 13), std::nullopt); }

// Each row breaks one rule: there must be exactly 13 fields, and each must be a number with
// nothing after it. No value may be NaN or infinite, the first value may be neither negative nor
// as large as 1000, and other coefficients may not be as large as -600.
INSTANTIATE_TEST_SUITE_P(Saved, AbsurdCepstralMean,
                         ::testing::Values(AbsurdRow{"Empty", ""}, AbsurdRow{"TooShort", "41,-5.29,-0.12"},
                                           AbsurdRow{"TooLong", modelDefault + ",1.0"},
                                           AbsurdRow{"EmptyField", "41,,-0.12,5,2,-4,-1,-1,-5,-2,-6,-1,1"},
                                           AbsurdRow{"NotANumber", "41,-5.29,x,5,2,-4,-1,-1,-5,-2,-6,-1,1"},
                                           AbsurdRow{"TrailingGarbage", "41,-5.29,0.1abc,5,2,-4,-1,-1,-5,-2,-6,-1,1"},
                                           AbsurdRow{"NaN", "41,-5.29,nan,5,2,-4,-1,-1,-5,-2,-6,-1,1"},
                                           AbsurdRow{"Infinite", "inf,-5.29,0,5,2,-4,-1,-1,-5,-2,-6,-1,1"},
                                           AbsurdRow{"NegativeEnergy", "-3,-5.29,0,5,2,-4,-1,-1,-5,-2,-6,-1,1"},
                                           AbsurdRow{"HugeEnergy", "1000,-5.29,0,5,2,-4,-1,-1,-5,-2,-6,-1,1"},
                                           AbsurdRow{"HugeCoefficient", "41,-5.29,0,5,2,-4,-1,-1,-5,-2,-600,-1,1"}),
                         [](const auto& info) { return info.param.name; });

TEST(CepstralMean, PlausibilityNeedsTheModelsLength) {
    const std::vector<float> mean(13, 1.0f);
    EXPECT_TRUE(CepstralMean::isPlausible(mean, 13));
    // A mean of the wrong length is refused even when every value is sane, and an empty mean is
    // refused even when zero is the asked length; a single NaN is enough to refuse.
    EXPECT_FALSE(CepstralMean::isPlausible(mean, 12));
    EXPECT_FALSE(CepstralMean::isPlausible({}, 0));
    auto broken = mean;
    broken[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(CepstralMean::isPlausible(broken, 13));
}

}  // namespace
