#include "core/speech/ChunkGatherer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ovrin;

namespace chunk_gatherer_tests {

struct GatheringRow {
    std::string name;
    std::vector<std::size_t> buffers;  // bytes the device delivers, in order
    std::vector<std::size_t> chunks;   // bytes handed on, the rest last
    friend void PrintTo(const GatheringRow& row, std::ostream* out) { *out << row.name; }
};

class ChunkGathering : public ::testing::TestWithParam<GatheringRow> {};

TEST_P(ChunkGathering, JoinsBuffersIntoTenthsOfASecondAndLosesNoByte) {
    const auto& row = GetParam();
    ChunkGatherer gatherer;
    std::string said;
    std::string handedOn;
    std::vector<std::size_t> sizes;
    char next = 'a';
    for (const auto bytes : row.buffers) {
        const AudioChunk buffer(bytes, next);
        next = next == 'z' ? 'a' : static_cast<char>(next + 1);
        said += buffer;
        if (auto chunk = gatherer.add(buffer)) {
            sizes.push_back(chunk->size());
            handedOn += *chunk;
        }
    }
    if (auto rest = gatherer.rest()) {
        sizes.push_back(rest->size());
        handedOn += *rest;
    }
    EXPECT_EQ(sizes, row.chunks);
    EXPECT_EQ(handedOn, said) << "bytes were lost or reordered";
    EXPECT_EQ(gatherer.rest(), std::nullopt);
}

constexpr std::size_t tenth = ChunkGatherer::chunkBytes;  // 3,200 bytes: 100 ms at 16 kHz
constexpr std::size_t twentyMs = tenth / 5;

INSTANTIATE_TEST_SUITE_P(
    ChunkGatherer, ChunkGathering,
    ::testing::Values(
        // PipeWire's period: five buffers make a chunk; the last two wait for the end.
        GatheringRow{"TwentyMillisecondBuffers", std::vector<std::size_t>(12, twentyMs), {tenth, tenth, 2 * twentyMs}},
        // Buffers that do not divide a tenth: a chunk closes on the buffer that completes it.
        GatheringRow{"UnevenBuffers", {1365 * 2, 1365 * 2, 1365 * 2}, {1365 * 4, 1365 * 2}},
        // A device with long buffers is not delayed: each passes at once, whole.
        GatheringRow{"LongBuffersPassThrough", {8192, 8192}, {8192, 8192}},
        GatheringRow{"ExactlyATenth", {tenth}, {tenth}},
        GatheringRow{"NothingCaptured", {}, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace chunk_gatherer_tests
