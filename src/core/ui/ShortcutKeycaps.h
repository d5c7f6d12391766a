#pragma once

#include "core/shortcut/ShortcutChoice.h"

#include <string_view>
#include <vector>

namespace ovrin {

// The keycaps that picture a dictation shortcut, left to right, as the keys are printed on
// Linux keyboards: words only, no symbols.
std::vector<std::string_view> shortcutKeycaps(ShortcutChoice choice);

}  // namespace ovrin
