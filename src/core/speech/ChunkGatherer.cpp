/*
 * Accumulates buffers in pending_ until it holds at least chunkBytes (3200 bytes), then hands all
 * of it on, so a chunk may run longer.
 */
#include "core/speech/ChunkGatherer.h"

#include <utility>

namespace ovrin {

std::optional<AudioChunk> ChunkGatherer::add(AudioChunk buffer) {
    if (pending_.empty() && buffer.size() >= chunkBytes) return buffer;
    pending_ += buffer;
    if (pending_.size() < chunkBytes) return std::nullopt;
    return std::exchange(pending_, AudioChunk());
}

std::optional<AudioChunk> ChunkGatherer::rest() {
    if (pending_.empty()) return std::nullopt;
    return std::exchange(pending_, AudioChunk());
}

}  // namespace ovrin
