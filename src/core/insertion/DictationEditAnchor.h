#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/insertion/TextInsertionTarget.h"

namespace ovrin {

// Where a pasted dictation sits in its field, remembered by the text around it rather than by
// offsets: the field may be edited anywhere later, and only what surrounds the dictation tells
// whether it is still the same span. Texts and ranges are UTF-16 code units, as accessibility
// reports them; the surroundings are matched unit for unit.
class DictationEditAnchor {
public:
    using Range = TextInsertionTarget::Range;

    // Longer fields are never watched: every poll compares whole texts.
    static constexpr std::size_t maximumFieldLength = 32768;

    // The anchor for `insertedText` pasted over `selection` of `fieldText`, or none when the
    // field is too long, nothing is inserted, or the selection is negative, outside the text or
    // splits a character the user sees as one.
    static std::optional<DictationEditAnchor> make(std::u16string_view fieldText, Range selection,
                                                   std::u16string_view insertedText);

    const std::u16string& prefix() const noexcept { return prefix_; }
    const std::u16string& suffix() const noexcept { return suffix_; }
    const std::u16string& insertedText() const noexcept { return insertedText_; }
    // What the field reads once the paste has landed.
    const std::u16string& expectedText() const noexcept { return expectedText_; }

    // What the dictated span of `fieldText` reads now, or none when the surroundings changed,
    // the field grew too long, or the span would begin or end inside a character.
    std::optional<std::u16string> dictation(std::u16string_view fieldText) const;

    // Whether `selection` lies within the dictated span of `fieldText`; a caret at either end of
    // the span is within it. False whenever dictation(fieldText) is none.
    bool contains(Range selection, std::u16string_view fieldText) const;

private:
    DictationEditAnchor(std::u16string prefix, std::u16string suffix, std::u16string insertedText,
                        std::u16string expectedText);

    // Length of the span in `fieldText`, under the conditions of dictation().
    std::optional<std::size_t> spanLength(std::u16string_view fieldText) const;

    std::u16string prefix_;
    std::u16string suffix_;
    std::u16string insertedText_;
    std::u16string expectedText_;
};

}  // namespace ovrin
