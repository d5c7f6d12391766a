#pragma once

#include <optional>
#include <string>
#include <string_view>

// Which kind of editing a transcript needs, and the fixed instruction text that tells the
// language model how to do it. It neither calls a model nor judges what one returns
// (that is CleanupPolicy).
namespace ovrin::CleanupPrompt {

enum class Profile { prose, correction, list };

// Profiles are stored by these raw texts: "prose", "correction", "list".
std::string_view rawValue(Profile profile);
std::optional<Profile> profileFromRaw(std::string_view raw);

// `list` for a dictated enumeration, `correction` when the speaker revises themselves
// ("no sorry", "actually", "I mean"...), else `prose`.
Profile profile(std::string_view transcript);
// The same, for a caller that has DictationFormatting::apply(transcript) at hand already.
Profile profile(std::string_view transcript, std::string_view formatted);

// Whether DictationFormatting::apply turns the text into a numbered list.
bool isNumberedList(std::string_view text);
// The same test on text that DictationFormatting::apply has formatted already.
bool isNumberedListing(std::string_view formatted);

// The paragraph that opens every instruction text.
const std::string& core();
// core(), a line feed, and the profile's own paragraph; no line feed at the end.
const std::string& instructions(Profile profile);

// Names the revision of the instruction texts.
inline constexpr std::string_view version = "2026-09-17.3";

}  // namespace ovrin::CleanupPrompt
