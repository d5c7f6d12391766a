#include "core/insertion/DictationEditAnchor.h"

#include <utility>

#include "core/text/Segmentation.h"

namespace ovrin {

DictationEditAnchor::DictationEditAnchor(std::u16string prefix, std::u16string suffix, std::u16string insertedText,
                                         std::u16string expectedText)
    : prefix_(std::move(prefix)), suffix_(std::move(suffix)), insertedText_(std::move(insertedText)),
      expectedText_(std::move(expectedText)) {}

std::optional<DictationEditAnchor> DictationEditAnchor::make(std::u16string_view fieldText, Range selection,
                                                             std::u16string_view insertedText) {
    if (fieldText.size() > maximumFieldLength || insertedText.empty() || selection.location < 0 ||
        selection.length < 0) {
        return std::nullopt;
    }
    const auto fieldLength = static_cast<std::int64_t>(fieldText.size());
    if (selection.location > fieldLength || fieldLength - selection.location < selection.length) {
        return std::nullopt;
    }
    const auto location = static_cast<std::size_t>(selection.location);
    const auto length = static_cast<std::size_t>(selection.length);
    if (!unicode::rangeOnGraphemeBoundaries(fieldText, location, length)) {
        return std::nullopt;
    }
    std::u16string prefix(fieldText.substr(0, location));
    std::u16string suffix(fieldText.substr(location + length));
    std::u16string expectedText = prefix;
    expectedText.append(insertedText).append(suffix);
    if (expectedText.size() > maximumFieldLength) {
        return std::nullopt;
    }
    return DictationEditAnchor(std::move(prefix), std::move(suffix), std::u16string(insertedText),
                               std::move(expectedText));
}

std::optional<std::size_t> DictationEditAnchor::spanLength(std::u16string_view fieldText) const {
    if (fieldText.size() > maximumFieldLength || fieldText.size() < prefix_.size() + suffix_.size() ||
        !fieldText.starts_with(prefix_) || !fieldText.ends_with(suffix_)) {
        return std::nullopt;
    }
    const std::size_t length = fieldText.size() - prefix_.size() - suffix_.size();
    if (!unicode::rangeOnGraphemeBoundaries(fieldText, prefix_.size(), length)) {
        return std::nullopt;
    }
    return length;
}

std::optional<std::u16string> DictationEditAnchor::dictation(std::u16string_view fieldText) const {
    const std::optional<std::size_t> length = spanLength(fieldText);
    if (!length) {
        return std::nullopt;
    }
    return std::u16string(fieldText.substr(prefix_.size(), *length));
}

bool DictationEditAnchor::contains(Range selection, std::u16string_view fieldText) const {
    const std::optional<std::size_t> length = spanLength(fieldText);
    if (!length) {
        return false;
    }
    const auto start = static_cast<std::int64_t>(prefix_.size());
    const auto end = start + static_cast<std::int64_t>(*length);
    // Compared without adding the selection's two parts, which come from another application
    // and may be large enough to overflow.
    return selection.location >= start && selection.location <= end && selection.length >= 0 &&
        selection.length <= end - selection.location;
}

}  // namespace ovrin
