/*
 * Rethrows the stored error and matches its type; a null pointer counts as no cancellation.
 */
#include "core/common/CancellationError.h"

namespace ovrin {

bool isCancellation(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace ovrin
