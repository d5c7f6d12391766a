/*
 * Measures loudness for a meter: splits a 16-bit PCM chunk into equal windows and maps each
 * window's RMS, in dBFS, onto 0...1.
 */
#include "core/speech/AudioLevel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ovrin::AudioLevel {

namespace {

// Bytes are widened unsigned before joining so the low one cannot sign-extend; e.g. 0x00, 0x80
// becomes 0x8000, which reads back as -32768.
std::int16_t sampleAt(std::string_view chunk, std::size_t index) {
    const auto low = static_cast<std::uint8_t>(chunk[2 * index]);
    const auto high = static_cast<std::uint8_t>(chunk[2 * index + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

}  // namespace

std::vector<float> levels(std::string_view chunk, int windows) {
    const std::size_t samples = chunk.size() / 2;
    if (windows < 1 || samples < static_cast<std::size_t>(windows)) return {};
    // Integer division: 1601 samples in 4 windows gives width 400, and the last sample is left
    // out.
    const std::size_t width = samples / static_cast<std::size_t>(windows);

    std::vector<float> result;
    result.reserve(static_cast<std::size_t>(windows));
    for (std::size_t window = 0; window < static_cast<std::size_t>(windows); ++window) {
        double sum = 0;
        for (std::size_t i = window * width; i < (window + 1) * width; ++i) {
            const double value = sampleAt(chunk, i) / 32768.0;
            sum += value * value;
        }
        const auto meanSquare = static_cast<float>(sum / static_cast<double>(width));
        if (meanSquare > 0) {
            // An RMS of 0.1 is -20 dBFS, giving (-20 + 60) / 45 ≈ 0.89; an all-zero window takes
            // the else branch because log10(0) is minus infinity.
            const float level = (20.0f * std::log10(std::sqrt(meanSquare)) + 60.0f) / 45.0f;
            result.push_back(level < 0 ? 0.0f : std::min(level, 1.0f));
        } else {
            result.push_back(0.0f);
        }
    }
    return result;
}

}  // namespace ovrin::AudioLevel
