#pragma once

namespace ovrin::InsertionSafety {

// Whether a dictation may be pasted into its destination. Every fact is established by the
// caller; a paste goes ahead only when nothing about the destination moved, the user typed
// nothing of their own meanwhile, and the field is not a password field.
constexpr bool canInsert(bool sameApp, bool sameField, bool sameSelection, bool userEdited, bool secureField,
                         bool sameContent) {
    return sameApp && sameField && sameSelection && sameContent && !userEdited && !secureField;
}

}  // namespace ovrin::InsertionSafety
