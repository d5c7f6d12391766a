#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace ovrin {

// Where a dictation's text is meant to go, as captured when the dictation started: the
// frontmost process and window, its focused field, the field's selection and a digest of its text. The
// controller stores it without looking inside and hands it back when it inserts.
struct TextInsertionTarget {
    // A focused element as the accessibility back end knows it; opaque everywhere else.
    class Element {
    public:
        virtual ~Element() = default;
    };
    // Location and length in UTF-16 code units.
    struct Range {
        std::int64_t location = 0;
        std::int64_t length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    using Digest = std::array<std::uint8_t, 32>;

    std::int32_t pid = 0;
    std::optional<std::uint64_t> window;   // absent where the session cannot say
    std::shared_ptr<const Element> field;  // absent when the application reports none
    std::optional<Range> selection;        // absent when unreadable
    std::optional<Digest> contentDigest;   // SHA-256 of the field's UTF-8 text; absent when unreadable
};

}  // namespace ovrin
