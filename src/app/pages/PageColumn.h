#pragma once

namespace ovrin::app {

// Every page reads as one column from the left: wide enough for its rows, never the whole width
// of a maximised window, with the same margins around it.
inline constexpr int pageColumnMaximumWidth = 640;
inline constexpr int pageSideMargin = 40;
inline constexpr int pageMaximumWidth = pageColumnMaximumWidth + 2 * pageSideMargin;

}  // namespace ovrin::app
