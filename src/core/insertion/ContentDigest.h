#pragma once

#include "core/insertion/TextInsertionTarget.h"

#include <string_view>

namespace ovrin {

// SHA-256 of a field's UTF-8 text: lets insertion tell that the field was edited since capture
// without keeping the user's text around.
TextInsertionTarget::Digest contentDigest(std::string_view utf8Text);

}  // namespace ovrin
