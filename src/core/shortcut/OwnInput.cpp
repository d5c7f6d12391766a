/*
 * Matches heard transitions against ones this program announced, dropping announcements older than
 * the window so an unmatched one cannot swallow later user input.
 */
#include "core/shortcut/OwnInput.h"

#include <algorithm>

namespace ovrin {

void OwnInput::announce(const RawInput& input, double at) {
    forgetOlderThan(at);
    announced_.push_back({input, at});
}

bool OwnInput::claim(const RawInput& input, double at) {
    forgetOlderThan(at);
    // The oldest matching announcement is claimed; the repeat flag is not compared.
    const auto match = std::find_if(announced_.begin(), announced_.end(), [&](const Announced& entry) {
        return entry.input.kind == input.kind && entry.input.code == input.code;
    });
    if (match == announced_.end()) return false;
    announced_.erase(match);
    return true;
}

void OwnInput::forgetOlderThan(double at) {
    while (!announced_.empty() && at - announced_.front().at > window) announced_.pop_front();
}

}  // namespace ovrin
