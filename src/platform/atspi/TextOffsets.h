#pragma once

#include "core/insertion/TextInsertionTarget.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ovrin::platform {

// What a toolkit counts when it reports an offset into its text over AT-SPI. GTK, Chromium and
// Firefox count code points; Qt counts the UTF-16 code units of its QString. The two differ
// after any character outside the Basic Multilingual Plane (most emoji).
enum class TextOffsetUnit { codePoints, utf16CodeUnits };

// The unit of the application whose toolkit reports itself as `toolkitName`.
TextOffsetUnit textOffsetUnitOf(std::string_view toolkitName);

// `offset`, counted in `unit` into the UTF-8 `text`, as UTF-16 code units. Nothing when it lies
// outside the text (the text changed between the reads, or the application reported nonsense).
std::optional<std::int64_t> utf16Offset(std::string_view text, std::int64_t offset, TextOffsetUnit unit);

// The range from `start` to `end` (either order) as UTF-16 code units, or nothing when either
// end lies outside the text.
std::optional<TextInsertionTarget::Range> utf16Range(std::string_view text, std::int64_t start, std::int64_t end,
                                                     TextOffsetUnit unit);

}  // namespace ovrin::platform
