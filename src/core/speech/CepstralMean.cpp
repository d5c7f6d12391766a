/*
 * Converts the saved cepstral mean between its text line and a float vector; parse accepts a line
 * only when it splits into exactly the wanted number of numeric fields and isPlausible approves
 * them.
 */
#include "core/speech/CepstralMean.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ovrin::CepstralMean {

bool isPlausible(std::span<const float> mean, std::size_t length) {
    if (mean.size() != length || length == 0) return false;
    if (!std::isfinite(mean[0]) || mean[0] < lowestEnergy || mean[0] > highestEnergy) return false;
    for (std::size_t i = 1; i < mean.size(); ++i)
        if (!std::isfinite(mean[i]) || std::fabs(mean[i]) > largestCoefficient) return false;
    return true;
}

std::optional<std::vector<float>> parse(std::string_view text, std::size_t length) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    std::vector<float> mean;
    std::size_t at = 0;
    // Runs once per field: for "1,2" at goes 0, 2, then 4 and stops; an empty text, a doubled
    // comma or a trailing comma yields an empty field and rejects the line.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string_view field = text.substr(at, comma - at);
        float value = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (field.empty() || error != std::errc() || end != field.data() + field.size()) return std::nullopt;
        mean.push_back(value);
        if (mean.size() > length) return std::nullopt;
        at = comma + 1;
    }
    if (!isPlausible(mean, length)) return std::nullopt;
    return mean;
}

std::string format(std::span<const float> mean) {
    std::string text;
    for (float value : mean) {
        char field[32];
        std::snprintf(field, sizeof field, "%.3f", static_cast<double>(value));
        if (!text.empty()) text += ',';
        text += field;
    }
    return text;
}

}  // namespace ovrin::CepstralMean
