#include "core/insertion/SettledCorrection.h"

#include <utility>

#include "core/insertion/CorrectionLearning.h"
#include "core/text/Unicode.h"

namespace ovrin {

SettledCorrection::SettledCorrection(std::u16string text, double at)
    : baseline_(text), latest_(std::move(text)), changedAt_(at) {}

std::optional<std::string> SettledCorrection::observe(std::u16string_view spanText, double at) {
    if (invalidated_) return std::nullopt;
    if (!unicode::canonicallyEqual(spanText, latest_)) {
        latest_ = spanText;
        changedAt_ = at;
        return std::nullopt;
    }
    if (at - changedAt_ < settleDelay) return std::nullopt;
    if (unicode::canonicallyEqual(baseline_, latest_)) return std::nullopt;
    std::optional<std::string> term = CorrectionLearning::replacement(baseline_, latest_);
    invalidated_ = !term;
    baseline_ = latest_;
    return term;
}

}  // namespace ovrin
