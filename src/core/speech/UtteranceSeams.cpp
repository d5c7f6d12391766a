/*
 * Cuts the stream into 160-sample frames, measures each frame's level and tracks the stretch's
 * quietest frame to decide where a piece closes. seamWithin keeps a partial frame across calls in
 * pending_ and passes each full frame to closesAfter. startStretch clears the floor, the counters
 * and the partial frame.
 */
#include "core/speech/UtteranceSeams.h"

#include <algorithm>
#include <cmath>

namespace ovrin {

UtteranceSeams::UtteranceSeams() : UtteranceSeams(Limits{}) {}

double UtteranceSeams::levelDb(std::span<const std::int16_t> frame) {
    constexpr double silence = -100;
    if (frame.empty()) return silence;
    double energy = 0;
    for (const std::int16_t sample : frame) energy += static_cast<double>(sample) * sample;
    // The level is relative to full scale: samples all near 3277 give a mean square of about 0.01,
    // so about -20 dB.
    const double meanSquare = energy / static_cast<double>(frame.size()) / (32768.0 * 32768.0);
    return meanSquare > 0 ? std::max(silence, 10 * std::log10(meanSquare)) : silence;
}

bool UtteranceSeams::closesAfter(double levelDb) {
    floorDb_ = std::min(floorDb_.value_or(levelDb), levelDb);
    // Digital silence would pull the floor to -100. With the defaults, a floor clamped to -75
    // makes a frame quiet at or below -65 dB.
    const double quietBelow = std::max(*floorDb_, limits_.lowestFloorDb) + limits_.quietAboveFloorDb;
    quietRun_ = levelDb <= quietBelow ? quietRun_ + 1 : 0;
    ++frames_;

    const bool closes = frames_ >= limits_.cap || (frames_ >= limits_.pauseAfter && quietRun_ >= limits_.pause) ||
        (frames_ >= limits_.quietAfter && quietRun_ >= limits_.quiet);
    if (closes) {
        // The floor stays, since it belongs to the stretch and not to the piece.
        frames_ = 0;
        quietRun_ = 0;
    }
    return closes;
}

std::optional<std::size_t> UtteranceSeams::seamWithin(std::span<const std::int16_t> samples) {
    std::size_t at = 0;
    while (at < samples.size()) {
        const std::size_t taken = std::min(frameSamples - pendingCount_, samples.size() - at);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), taken, pending_ + pendingCount_);
        pendingCount_ += taken;
        at += taken;
        if (pendingCount_ < frameSamples) break;
        pendingCount_ = 0;
        // Returns where the closing frame ends within this call's samples. pending_ is then empty,
        // so the next call starts a fresh frame.
        if (closesAfter(levelDb(pending_))) return at;
    }
    return std::nullopt;
}

void UtteranceSeams::startStretch() {
    floorDb_.reset();
    frames_ = 0;
    quietRun_ = 0;
    pendingCount_ = 0;
}

}  // namespace ovrin
