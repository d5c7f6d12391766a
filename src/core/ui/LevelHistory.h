#pragma once

#include <deque>
#include <span>

namespace ovrin {

// The recent microphone levels that the live meters draw: each audio buffer's levels spread
// evenly over the buffer's duration, smoothed and normalised against a slowly decaying peak,
// and kept for the last 20 seconds. It holds data only; drawing lives with the meters. Times
// are seconds since 2001-01-01 00:00:00 UTC, passed in by the caller; it never reads a clock.
// Main thread only.
class LevelHistory {
public:
    struct Sample {
        double time = 0;
        double level = 0;  // 0...1
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    // Appends one sample per level of one audio buffer that is `duration` seconds long and
    // arrived at `at`. An empty list changes nothing.
    void push(std::span<const float> levels, double duration, double at);

    // The level felt at `at`, weighting each past sample by (age/over)·e^(−age/over), so a
    // steady level L at the current rate reads about L. In 0...1; 0 for an empty history.
    // `over` must be positive.
    double settledLevel(double at, double over) const;

    // Starts a new recording flat. The rate survives, since it only describes the buffers.
    void reset();

    // Oldest first; times never decrease, and the newest may lie up to one buffer ahead.
    const std::deque<Sample>& samples() const { return samples_; }
    // Samples per second of the latest buffer.
    double rate() const { return rate_; }
    double smoothed() const { return smoothed_; }
    double peak() const { return peak_; }

private:
    std::deque<Sample> samples_;
    double rate_ = 47.0;
    double smoothed_ = 0;
    double peak_ = 0;
};

}  // namespace ovrin
