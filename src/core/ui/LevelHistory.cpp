#include "core/ui/LevelHistory.h"

#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

// A buffer that follows the previous one this closely continues its timeline, so consecutive
// buffers neither overlap nor leave gaps; after a longer pause the timeline restarts at `at`.
constexpr double continuationWindow = 0.3;
constexpr double keptSeconds = 20;
constexpr double peakDecayPerLevel = 0.995;
// Quiet rooms would otherwise be scaled up to full swing by their own small peak.
constexpr double peakFloor = 0.4;
constexpr double smoothingFactor = 0.6;
// Past this many time constants the kernel weighs under 0.3% of its integral.
constexpr double kernelReach = 8;

}  // namespace

void LevelHistory::push(std::span<const float> levels, double duration, double at) {
    if (levels.empty()) return;
    const double dt = duration / static_cast<double>(levels.size());
    const double last = samples_.empty() ? 0 : samples_.back().time;
    const double start = last > at - continuationWindow ? last : at;
    rate_ = 1 / std::max(dt, 0.001);

    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double x = levels[i];
        peak_ = std::max(peak_ * peakDecayPerLevel, x);
        smoothed_ += (x / std::max(peak_, peakFloor) - smoothed_) * smoothingFactor;
        samples_.push_back({start + dt * static_cast<double>(i + 1), smoothed_});
    }

    const double cutoff = samples_.back().time - keptSeconds;
    std::erase_if(samples_, [cutoff](const Sample& sample) { return sample.time < cutoff; });
}

double LevelHistory::settledLevel(double at, double over) const {
    double sum = 0;
    for (auto sample = samples_.rbegin(); sample != samples_.rend(); ++sample) {
        const double age = at - sample->time;
        // Samples are stamped up to one buffer ahead of their arrival.
        if (age < 0) continue;
        if (age > kernelReach * over) break;
        sum += sample->level * (age / over) * std::exp(-age / over);
    }
    return std::min(sum / (over * rate_), 1.0);
}

void LevelHistory::reset() {
    samples_.clear();
    smoothed_ = 0;
    peak_ = 0;
}

}  // namespace ovrin
