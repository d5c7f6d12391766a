/*
 * Builds WAV test fixtures in memory and on disk. CueFolder makes a uniquely named temporary
 * folder and removes it, with its contents, when destroyed. wavFile wraps raw sample bytes in a
 * 44-byte mono RIFF header, and toneWav and floatToneWav generate a 440 Hz sine to put in it.
 * writeBytes and readBytes move those byte strings to and from files. Every number is appended in
 * host byte order through memcpy.
 */
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovrin::test {

// A folder of cue files for one test, gone with it.
class CueFolder {
public:
    CueFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovrin-sounds-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place and creates the folder, so the name is unique per
        // object; on failure it throws rather than leave an empty path behind.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~CueFolder() {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, error);
    }
    // Copies are deleted because each copy's destructor would remove the same folder.
    CueFolder(const CueFolder&) = delete;
    CueFolder& operator=(const CueFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // For example, file("bell") gives <folder>/bell.wav, whether or not it exists yet.
    std::filesystem::path file(const std::string& name) const { return path_ / (name + ".wav"); }

private:
    std::filesystem::path path_;
};

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename Value>
void append(std::string& bytes, Value value) {
    // Copies the value's bytes as they sit in memory, so append<std::uint16_t>(bytes, 1) adds
    // exactly two bytes.
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof value);
}

// A canonical 44-byte-header WAV around `data`: format 1 is integer PCM, 3 is float.
inline std::string wavFile(std::uint16_t format, std::uint16_t bits, int rate, const std::string& data) {
    std::string bytes = "RIFF";
    // The RIFF size counts everything after this field: the 36 remaining header bytes plus the
    // data, so 9600 data bytes give 9636.
    append<std::uint32_t>(bytes, static_cast<std::uint32_t>(36 + data.size()));
    bytes += "WAVEfmt ";
    append<std::uint32_t>(bytes, 16);
    append<std::uint16_t>(bytes, format);
    // The channel count is fixed at 1. That keeps block align at bits/8 and the byte rate at
    // rate*bits/8: 48000 Hz at 16 bits gives 96000.
    append<std::uint16_t>(bytes, 1);
    append<std::uint32_t>(bytes, static_cast<std::uint32_t>(rate));
    append<std::uint32_t>(bytes, static_cast<std::uint32_t>(rate * bits / 8));
    append<std::uint16_t>(bytes, static_cast<std::uint16_t>(bits / 8));
    append<std::uint16_t>(bytes, bits);
    bytes += "data";
    append<std::uint32_t>(bytes, static_cast<std::uint32_t>(data.size()));
    return bytes + data;
}

// A quiet 16-bit mono tone, long enough to be seen playing on the server.
inline std::string toneWav(double seconds, int rate = 48000) {
    std::string data;
    // The frame count truncates, so 0.1 s at 48000 Hz gives 4800 samples, or 9600 data bytes.
    const int frames = static_cast<int>(seconds * rate);
    for (int i = 0; i < frames; ++i)
        append<std::int16_t>(data, static_cast<std::int16_t>(3000 * std::sin(2 * std::numbers::pi * 440 * i / rate)));
    return wavFile(1, 16, rate, data);
}

// The same tone in 32-bit float samples: a good WAV, but not one the sound server's cache takes.
inline std::string floatToneWav(double seconds, int rate = 48000) {
    std::string data;
    const int frames = static_cast<int>(seconds * rate);
    for (int i = 0; i < frames; ++i)
        append<float>(data, static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 440 * i / rate)));
    return wavFile(3, 32, rate, data);
}

}  // namespace ovrin::test
