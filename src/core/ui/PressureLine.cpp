#include "core/ui/PressureLine.h"

#include <algorithm>
#include <cmath>

namespace ovrin::pressure_line {

namespace {

using Samples = std::deque<LevelHistory::Sample>;

constexpr double kernelSigma = 0.09;
constexpr double kernelReach = 0.27;  // three sigma
// A window this sparse in samples reads as quieter rather than as its few samples' average, so
// the start of a recording and gaps fade in instead of jumping.
constexpr double weightFloor = 6.3617508;
// Lifts quiet speech less than loud speech, so the stroke reads as pressure rather than noise.
constexpr double levelExponent = 1.3;
// The band narrows to the bare line over this many points before the pen tip.
constexpr double taperLength = 28;
constexpr double penTipRadius = 3.5;
constexpr double maximumReach = 15;
constexpr double doneDotRadius = 2.5;
constexpr double doneOpacity = 0.55;
constexpr double heavyLine = 1.25;
// The failed line is broken by a gap near its end: from this far before the tip...
constexpr double breakStart = 44;
// ...to this far before it.
constexpr double breakEnd = 20;
constexpr double leftInk = 0.22;

// The Gaussian-weighted level around `at`. `cursor` is where the search for the window's first
// sample starts; it is left there so the next, later window resumes from it.
double averageAround(const Samples& samples, double at, std::size_t& cursor) {
    while (cursor < samples.size() && samples[cursor].time < at - kernelReach) ++cursor;
    double weights = 0, weighted = 0;
    for (std::size_t i = cursor; i < samples.size() && samples[i].time <= at + kernelReach; ++i) {
        const double z = (samples[i].time - at) / kernelSigma;
        const double k = std::exp(-0.5 * z * z);
        weights += k;
        weighted += k * samples[i].level;
    }
    return weighted / std::max(weights, weightFloor);
}

double thickness(double reach, double average) { return reach * std::pow(average, levelExponent); }

double smoothstep(double u) { return u * u * (3 - 2 * u); }

Point midpoint(Point a, Point b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

}  // namespace

std::vector<Point> halfThickness(const Samples& samples, double width, double reach, double now, bool reduceMotion) {
    if (!std::isfinite(now) || !std::isfinite(width)) return {};
    std::size_t cursor = 0;
    if (reduceMotion) {
        const double y = thickness(reach, averageAround(samples, now, cursor)) + 1;
        return {{0, y}, {width, y}};
    }

    std::vector<Point> points;
    // Grid times are whole multiples of the step, so the resampled points scroll with the
    // samples instead of shimmering as the frame time advances.
    const double first = std::floor((now - width / scrollSpeed) / gridStep) - 1;
    // The visible span plus the grid steps either side; it bounds the loop even where `now` is
    // so large that adding a step no longer changes it.
    const double most = std::max(width, 0.0) / (scrollSpeed * gridStep) + 4;
    for (double i = 0; i <= most; i += 1) {
        const double h = (first + i) * gridStep;
        const double average = averageAround(samples, h, cursor);
        const double x = width - scrollSpeed * (now - h);
        const double taper = smoothstep(std::clamp((width - x) / taperLength, 0.0, 1.0));
        points.push_back({x, taper * thickness(reach, average) + 1});
        if (x >= width) break;
    }
    return points;
}

void trace(Path& path, std::span<const Point> points, bool move) {
    if (points.empty()) return;
    if (move) path.push_back(MoveTo{points.front()});
    else path.push_back(LineTo{points.front()});
    for (std::size_t i = 1; i < points.size(); ++i)
        path.push_back(QuadTo{points[i - 1], midpoint(points[i - 1], points[i])});
    path.push_back(LineTo{points.back()});
}

Path band(const Samples& samples, double width, double mid, double reach, double now, bool reduceMotion) {
    const auto half = halfThickness(samples, width, reach, now, reduceMotion);
    std::vector<Point> top, bottom;
    top.reserve(half.size());
    bottom.reserve(half.size());
    for (const auto& point : half) top.push_back({point.x, mid - point.y});
    for (auto point = half.rbegin(); point != half.rend(); ++point) bottom.push_back({point->x, mid + point->y});

    Path path;
    trace(path, top, true);
    trace(path, bottom, false);
    if (!path.empty()) path.push_back(ClosePath{});
    return path;
}

std::vector<Mark> frame(MeterMode mode, const Samples& samples, Size size, double now, bool reduceMotion,
                        const InkPalette& ink) {
    const double mid = size.height * 0.5;
    const double w = size.width - tipMargin;
    const Point start{0, mid}, tip{w, mid};
    switch (mode) {
    case MeterMode::resting: return {Stroke{start, tip, ink.rule, 1}};
    case MeterMode::listening:
    case MeterMode::finishing: {
        const double reach = std::min(mid - 1, maximumReach);
        return {Stroke{start, tip, ink.rule, 1},
                GradientFill{band(samples, w, mid, reach, now - lag, reduceMotion), 0, w,
                             ink::mix(ink.paper, ink.text, leftInk), ink.text},
                Dot{tip, penTipRadius, ink.text}};
    }
    case MeterMode::done:
        return {Stroke{start, tip, ink.text.withAlpha(doneOpacity), heavyLine}, Dot{tip, doneDotRadius, ink.text}};
    case MeterMode::failed:
        return {Stroke{start, {w - breakStart, mid}, ink.red, heavyLine},
                Stroke{{w - breakEnd, mid}, tip, ink.red, heavyLine}};
    }
    return {};
}

}  // namespace ovrin::pressure_line
