#pragma once

#include <string>

namespace ovrin {

// The desktop's general clipboard. Main executor only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Empties the clipboard and puts `text` on it as plain text, to stay there.
    virtual void replaceWithText(const std::string& text) = 0;

protected:
    Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;
};

}  // namespace ovrin
