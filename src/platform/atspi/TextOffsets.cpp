/*
 * Converts offsets that an AT-SPI application reports into UTF-16 code units. The toolkit's name
 * picks the unit the application counts in. Code-point offsets are widened by one unit for each
 * supplementary-plane character before them. utf16Range puts its two ends in order and converts
 * each one through utf16Offset.
 */
#include "platform/atspi/TextOffsets.h"

#include "core/text/Unicode.h"

#include <algorithm>

namespace ovrin::platform {

TextOffsetUnit textOffsetUnitOf(std::string_view toolkitName) {
    // Only a two-letter name spelling "qt" in any mix of case counts UTF-16; every other name, the
    // empty one included, is taken as code points.
    const bool qt = toolkitName.size() == 2 && (toolkitName[0] == 'Q' || toolkitName[0] == 'q') &&
        (toolkitName[1] == 'T' || toolkitName[1] == 't');
    return qt ? TextOffsetUnit::utf16CodeUnits : TextOffsetUnit::codePoints;
}

std::optional<std::int64_t> utf16Offset(std::string_view text, std::int64_t offset, TextOffsetUnit unit) {
    if (offset < 0) return std::nullopt;
    if (unit == TextOffsetUnit::utf16CodeUnits) {
        if (static_cast<std::uint64_t>(offset) > unicode::utf16Length(text)) return std::nullopt;
        return offset;
    }
    const std::u32string points = unicode::codePoints(text);
    if (static_cast<std::uint64_t>(offset) > points.size()) return std::nullopt;
    const auto counted = points.begin() + static_cast<std::ptrdiff_t>(offset);
    // Each code point above U+FFFF is a surrogate pair, one unit longer: offset 3 into "a😀b"
    // passes one such point and becomes 4.
    const auto astral = std::count_if(points.begin(), counted, [](char32_t point) { return point > 0xFFFF; });
    return offset + astral;
}

std::optional<TextInsertionTarget::Range> utf16Range(std::string_view text, std::int64_t start, std::int64_t end,
                                                     TextOffsetUnit unit) {
    const auto from = utf16Offset(text, std::min(start, end), unit);
    const auto to = utf16Offset(text, std::max(start, end), unit);
    if (!from || !to) return std::nullopt;
    // The length is always non-negative: start 5 and end 2 give offset 2, length 3.
    return TextInsertionTarget::Range{*from, *to - *from};
}

}  // namespace ovrin::platform
