/*
 * Resamples through one soxr handle made by make() for mono 32-bit float samples at high quality.
 * process() feeds all the input it is given and writes as much output as fits the caller's span.
 * Whatever soxr makes beyond that is kept in `pending`, and the next process() or flush() copies
 * it out first, so output stays in order. flush() ends the input and collects the filter's tail.
 */
#include "platform/pulse/SoxrResampler.h"

#include <soxr.h>

#include <algorithm>
#include <vector>

namespace ovrin::platform {

// Owned by the resampler through a raw pointer and freed in its destructor. `pending` holds output
// already made that did not fit the caller's span.
struct SoxrResampler::Soxr {
    soxr_t handle;
    std::vector<float> pending;
};

std::unique_ptr<SoxrResampler> SoxrResampler::make(double inputRate, double outputRate) {
    // Written as !(rate > 0) so that NaN is refused along with zero and negative rates.
    if (!(inputRate > 0) || !(outputRate > 0)) return nullptr;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t handle = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
    if (error || !handle) {
        if (handle) soxr_delete(handle);
        return nullptr;
    }
    return std::unique_ptr<SoxrResampler>(new SoxrResampler(new Soxr{handle, {}}));
}

ResamplerFactory SoxrResampler::factory() {
    return
        [](double inputRate, double outputRate) -> std::unique_ptr<Resampler> { return make(inputRate, outputRate); };
}

SoxrResampler::~SoxrResampler() {
    soxr_delete(soxr_->handle);
    delete soxr_;
}

namespace {

// Copies what fits and drops it from the front; for example, 700 pending into 512 of room copies
// 512 and leaves 188 for later.
std::size_t drain(std::vector<float>& pending, std::span<float> output) {
    const std::size_t count = std::min(pending.size(), output.size());
    std::copy_n(pending.begin(), count, output.begin());
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

}  // namespace

std::optional<std::size_t> SoxrResampler::process(std::span<const float> input, std::span<float> output) {
    std::size_t written = drain(soxr_->pending, output);
    // soxr stops taking input once the room it is given is full; what it makes beyond the
    // caller's room waits in `pending` for the next call, so no input is ever turned away.
    float overflow[512];
    while (!input.empty()) {
        const bool intoOutput = written < output.size();
        // Once the caller's span is full, soxr writes into the 512-sample stack buffer, and those
        // samples are appended to `pending`.
        std::span<float> room = intoOutput ? output.subspan(written) : std::span<float>(overflow);
        std::size_t taken = 0;
        std::size_t made = 0;
        soxr_error_t error =
            soxr_process(soxr_->handle, input.data(), input.size(), &taken, room.data(), room.size(), &made);
        if (error) throw AudioConversionError("soxr", 1, error);
        // A pass that neither takes input nor makes output would repeat forever, so the call gives
        // up with no count.
        if (taken == 0 && made == 0) return std::nullopt;
        input = input.subspan(taken);
        if (intoOutput) written += made;
        else soxr_->pending.insert(soxr_->pending.end(), overflow, overflow + made);
    }
    return written;
}

std::optional<std::size_t> SoxrResampler::flush(std::span<float> output) {
    std::size_t written = drain(soxr_->pending, output);
    while (written < output.size()) {
        std::size_t made = 0;
        soxr_error_t error =
            soxr_process(soxr_->handle, nullptr, 0, nullptr, output.data() + written, output.size() - written, &made);
        if (error) throw AudioConversionError("soxr", 1, error);
        if (made == 0) break;
        written += made;
    }
    return written;
}

}  // namespace ovrin::platform
