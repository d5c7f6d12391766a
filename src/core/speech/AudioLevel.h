#pragma once

#include <string_view>
#include <vector>

// The meter reading of a chunk: loudness in a few equal windows, mapped linearly in decibels
// from -60 dBFS (0) to -15 dBFS (1). It only measures; it does not smooth or remember.
namespace ovrin::AudioLevel {

// `chunk` is 16-bit little-endian mono PCM. One level per window, in order; the samples left
// over after `windows` equal windows are ignored. Empty when windows < 1 or there are fewer
// samples than windows.
std::vector<float> levels(std::string_view chunk, int windows);

}  // namespace ovrin::AudioLevel
