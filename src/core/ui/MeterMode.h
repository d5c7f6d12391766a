#pragma once

namespace ovrin {

// What a live level meter shows; its caller decides. Only `listening` and `finishing` move, so
// only they need redrawing frame by frame.
enum class MeterMode { resting, listening, finishing, done, failed };

constexpr bool isLive(MeterMode mode) { return mode == MeterMode::listening || mode == MeterMode::finishing; }

}  // namespace ovrin
