#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace ovrin {

// A streaming sample-rate converter for one continuous mono signal. It keeps its filter state
// from one call to the next, so a signal fed in many pieces comes out as if fed in one, and it
// inserts no priming silence at the start: the first output sample is the signal's first instant.
class Resampler {
public:
    virtual ~Resampler() = default;

    // Takes all of `input` and writes at most output.size() samples, returning how many. What
    // does not fit, and what the filter still needs more input for, comes out of later calls.
    // A converter that fails with a reason throws it (an AudioConversionError); one that fails
    // without saying why returns nothing.
    virtual std::optional<std::size_t> process(std::span<const float> input, std::span<float> output) = 0;

    // At the end of the signal: writes what the filter still holds (at most output.size()).
    virtual std::optional<std::size_t> flush(std::span<float> output) = 0;
};

// Makes a resampler from one rate to another; null when it cannot (an unusable rate).
using ResamplerFactory = std::function<std::unique_ptr<Resampler>(double inputRate, double outputRate)>;

// A failed conversion, named the way the converter reported it.
class AudioConversionError : public std::runtime_error {
public:
    AudioConversionError(std::string domain, int code, const std::string& message)
        : std::runtime_error(message), domain_(std::move(domain)), code_(code) {}

    // What capture reports when its converter failed without saying why.
    static AudioConversionError unexplained() {
        return AudioConversionError("AudioConversion", 1,
                                    "The operation couldn’t be completed. (AudioConversion error 1.)");
    }

    const std::string& domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }

private:
    std::string domain_;
    int code_;
};

}  // namespace ovrin
