#pragma once

namespace ovrin::app {

// Teaches Qt's accessibility how the Ink widgets present themselves: a heading as a heading, a
// permission state as one line of text with its label. Safe to call any number of times.
void installInkAccessibility();

}  // namespace ovrin::app
