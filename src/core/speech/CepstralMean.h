#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The channel normalisation a recognizer learns from what it hears: the mean of the cepstral
// coefficients of the microphone's audio. Kept between runs as one line of comma-separated
// numbers, c0 first, and only taken back when it is a mean some real audio could have produced;
// anything else (a torn or hand-edited file, another model's vector) leaves the model's default.
namespace ovrin::CepstralMean {

// c0 is the log energy; the rest stay near zero for any real channel.
inline constexpr float lowestEnergy = 0;
inline constexpr float highestEnergy = 100;
inline constexpr float largestCoefficient = 50;

// A vector of the given length, every value finite and inside the ranges above.
bool isPlausible(std::span<const float> mean, std::size_t length);

// The saved text as a mean of `length` values, or nothing when it is not a plausible one.
std::optional<std::vector<float>> parse(std::string_view text, std::size_t length);

std::string format(std::span<const float> mean);

}  // namespace ovrin::CepstralMean
