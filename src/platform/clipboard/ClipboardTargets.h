#pragma once

#include "core/insertion/Pasteboard.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrin::platform {

using Representations = std::vector<std::pair<std::string, std::string>>;

// Whether a selection target names a representation of the clipboard worth copying. Some
// describe the selection rather than hold it (TARGETS, TIMESTAMP), some bundle others
// (MULTIPLE), and some ask the owner to act: converting to DELETE deletes the user's selection.
bool isCopiedTarget(std::string_view target);

// The formats, in order, that a QMimeData must carry for Qt to serve `items` back to other
// programs. Qt answers text/plain, UTF8_STRING, STRING and TEXT all from its "text/plain" format
// (STRING as Latin-1), so those four targets become one "text/plain" format holding the owner's
// UTF-8 text: a paste asks for UTF8_STRING, and some owners' text/plain is only an ASCII
// rendering of it. Every other target is a format of its own, byte for byte. The X11 clipboard
// holds one item; representations of later items whose type an earlier one had are dropped.
Representations formatsToServe(const std::vector<PasteboardItem>& items);

}  // namespace ovrin::platform
