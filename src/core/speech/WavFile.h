#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovrin {

// A RIFF/WAVE file around little-endian signed 16-bit PCM: the 44-byte canonical header
// followed by the samples as they are. Servers that take "an audio file" read this form
// without any codec, so a recording goes out exactly as it was captured.
std::string wavFileOf(std::string_view pcm16, std::uint32_t sampleRate = 16000, std::uint16_t channels = 1);

}  // namespace ovrin
