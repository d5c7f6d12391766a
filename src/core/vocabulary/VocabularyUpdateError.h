#pragma once

#include <exception>
#include <string_view>

namespace ovrin {

// A save that kept meeting a newer list on the service: the change was re-applied to the fresh
// list each time and each time someone else saved first. Its description is user-facing.
class VocabularyUpdateError : public std::exception {
public:
    enum class Kind { conflict };

    static constexpr std::string_view conflictDescription =
        "Your vocabulary changed elsewhere. Copy any unsaved edits, then reload before saving.";

    static VocabularyUpdateError conflict() { return VocabularyUpdateError(); }

    Kind kind() const noexcept { return Kind::conflict; }
    std::string_view description() const noexcept { return conflictDescription; }
    const char* what() const noexcept override { return conflictDescription.data(); }

private:
    VocabularyUpdateError() = default;
};

}  // namespace ovrin
