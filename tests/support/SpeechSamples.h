/*
 * Loads and builds 16 kHz mono 16-bit audio for speech tests: it reads headerless files and WAV
 * files, synthesises speech with flite, makes silence, and joins or slices sample vectors. Samples
 * are little-endian both on disk and in the bytes that bytesOf produces.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovrin::test {

// Recordings shipped by Debian's pocketsphinx-testdata (16 kHz mono 16-bit).
inline const std::filesystem::path pocketsphinxTestData = "/usr/share/pocketsphinx/test/data";

// Each pair of bytes, low byte first, becomes one signed sample; an odd trailing byte is dropped.
// For example, 0x34 0x12 gives 4660, and 0xff 0xff gives -1.
inline std::vector<std::int16_t> samplesOf(const std::string& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Throws when the file cannot be opened; otherwise returns the whole file as raw bytes.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Headerless 16 kHz mono 16-bit audio.
inline std::vector<std::int16_t> readRaw(const std::filesystem::path& path) { return samplesOf(readFile(path)); }

// The samples of a 16 kHz mono 16-bit PCM WAV file.
inline std::vector<std::int16_t> readWav(const std::filesystem::path& path) {
    const std::string bytes = readFile(path);
    // Reads a little-endian 32-bit value starting at the given offset.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(
            static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
            static_cast<std::uint8_t>(bytes[at + 2]) << 16 | static_cast<std::uint8_t>(bytes[at + 3]) << 24);
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        throw std::runtime_error(path.string() + " is not a WAV file");
    // Chunks start after the 12-byte RIFF header, and each one is a 4-byte id, a 4-byte size, then
    // the body.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = u32(at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0) {
            // Inside the fmt body, channels sits at offset 2, rate at offset 4 and bits per sample
            // at offset 14; only the low byte of channels and bits is read.
            const auto channels = static_cast<std::uint8_t>(bytes[at + 10]);
            const std::uint32_t rate = u32(at + 12);
            const auto bits = static_cast<std::uint8_t>(bytes[at + 22]);
            if (channels != 1 || rate != 16000 || bits != 16)
                throw std::runtime_error(path.string() + " is not 16 kHz mono 16-bit");
        } else if (bytes.compare(at, 4, "data") == 0) {
            // Returns at the first data chunk, so a fmt chunk that comes after it is never
            // checked. A size running past the end of the file is cut to the bytes present.
            return samplesOf(bytes.substr(at + 8, std::min<std::size_t>(size, bytes.size() - at - 8)));
        }
        // Odd-sized chunk bodies are followed by one pad byte. For example, size 5 moves on by 14
        // bytes.
        at += 8 + size + (size & 1);
    }
    // Reached when the chunks run out without a data chunk.
    throw std::runtime_error(path.string() + " has no data");
}

// Speech synthesised by flite's 16 kHz diphone voice, which PocketSphinx's model recognises well.
inline std::vector<std::int16_t> speak(const std::string& text, const std::filesystem::path& folder) {
    // Each call writes to the same file in the folder, replacing the previous result.
    const auto file = folder / "flite.wav";
    const std::string command = "flite -voice kal16 -t '" + text + "' -o '" + file.string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("flite could not speak (is the flite package installed?): " + command);
    return readWav(file);
}

inline std::vector<std::int16_t> silence(double seconds) {
    // Uses 16000 samples per second, truncated; for example, 0.4 seconds gives 6400 zero samples.
    return std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 16000), 0);
}

// Takes the left vector by value and appends to that copy, so neither argument changes.
inline std::vector<std::int16_t> operator+(std::vector<std::int16_t> a, const std::vector<std::int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string bytesOf(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count) {
    std::string bytes;
    bytes.reserve(count * 2);
    // Stops at the end of samples, so a range running past it yields fewer than count * 2 bytes.
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i) {
        const auto value = static_cast<std::uint16_t>(samples[i]);
        bytes.push_back(static_cast<char>(value & 0xff));
        bytes.push_back(static_cast<char>(value >> 8));
    }
    return bytes;
}

}  // namespace ovrin::test
