#pragma once

#include "core/async/Task.h"
#include "core/insertion/TextInsertionTarget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ovrin {

// What the accessibility back end tells about the application in front and its focused field.
// Each read is a task because it asks another application, which may be slow or hung: the back
// end answers from a thread of its own, within its time limit, and any failure reads as absent.
class AccessibilityReading {
public:
    using Element = TextInsertionTarget::Element;
    using Range = TextInsertionTarget::Range;

    // The focused element of an application, read in one go.
    struct FocusedField {
        // Never null.
        std::shared_ptr<const Element> element;
        // A password field, or a terminal reading a password (echo off). Its text is never read.
        bool secure = false;
        // A terminal, which pastes with Control+Shift+V.
        bool terminal = false;
        // The text value in UTF-8; absent when unreadable, not text, or secure.
        std::optional<std::string> text;
        // The selection (or caret, with length 0) in UTF-16 code units; absent when unreadable.
        std::optional<Range> selection;
    };

    virtual ~AccessibilityReading() = default;

    // Whether other applications' fields can be read at all (the accessibility bus is on).
    virtual async::Task<bool> available() = 0;
    // The process of the application that receives keyboard input now.
    virtual async::Task<std::optional<std::int32_t>> frontmostProcess() = 0;
    // The focused element of `pid`'s application, with its text and selection.
    virtual async::Task<std::optional<FocusedField>> focusedField(std::int32_t pid) = 0;
    // Whether `pid`'s application shows windows of its own to the back end. When it does and no
    // focused element is found, the focus is somewhere hidden from us (a field the search could
    // not reach, which may be a password field); when it does not, the application simply takes
    // no part (a browser without its accessibility switch, which shows its window with nothing
    // inside) and only its process can be checked.
    virtual async::Task<bool> exposesTree(std::int32_t pid) = 0;
    // Whether two elements are the same element of the same application.
    virtual bool sameElement(const Element& first, const Element& second) const = 0;
    // This program's own process.
    virtual std::int32_t ownProcess() const = 0;

protected:
    AccessibilityReading() = default;
    AccessibilityReading(const AccessibilityReading&) = delete;
    AccessibilityReading& operator=(const AccessibilityReading&) = delete;
};

}  // namespace ovrin
