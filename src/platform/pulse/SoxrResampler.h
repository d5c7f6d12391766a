#pragma once

#include "core/speech/Resampler.h"

#include <memory>

namespace ovrin::platform {

// Resamples one mono float signal with libsoxr at high quality. soxr keeps its filter state
// between calls and trims its own start-up delay, so the output starts at the signal's first
// instant with no priming silence; the delay instead shows as a short first output.
class SoxrResampler final : public Resampler {
public:
    // Null when soxr refuses the rates.
    static std::unique_ptr<SoxrResampler> make(double inputRate, double outputRate);
    // For the places that take any resampler.
    static ResamplerFactory factory();

    ~SoxrResampler() override;

    std::optional<std::size_t> process(std::span<const float> input, std::span<float> output) override;
    std::optional<std::size_t> flush(std::span<float> output) override;

private:
    struct Soxr;
    explicit SoxrResampler(Soxr* soxr) : soxr_(soxr) {}
    Soxr* soxr_;
};

}  // namespace ovrin::platform
