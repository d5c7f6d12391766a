#include "core/speech/WavFile.h"

namespace ovrin {

namespace {

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string wavFileOf(std::string_view pcm16, std::uint32_t sampleRate, std::uint16_t channels) {
    constexpr std::uint16_t bitsPerSample = 16;
    const std::uint32_t blockAlign = channels * bitsPerSample / 8;
    // An odd byte would be half a sample; it is left out rather than padded into noise.
    const auto dataBytes = static_cast<std::uint32_t>(pcm16.size() - pcm16.size() % blockAlign);

    std::string file;
    file.reserve(44 + dataBytes);
    file += "RIFF";
    appendLittleEndian(file, 36 + dataBytes, 4);
    file += "WAVEfmt ";
    appendLittleEndian(file, 16, 4);  // size of the format chunk
    appendLittleEndian(file, 1, 2);   // integer PCM
    appendLittleEndian(file, channels, 2);
    appendLittleEndian(file, sampleRate, 4);
    appendLittleEndian(file, sampleRate * blockAlign, 4);
    appendLittleEndian(file, blockAlign, 2);
    appendLittleEndian(file, bitsPerSample, 2);
    file += "data";
    appendLittleEndian(file, dataBytes, 4);
    file.append(pcm16.substr(0, dataBytes));
    return file;
}

}  // namespace ovrin
