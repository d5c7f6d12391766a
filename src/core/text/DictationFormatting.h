#pragma once

#include <string>
#include <string_view>
#include <vector>

// The deterministic text rules that run without a language model: a dictated enumeration
// becomes a numbered or bulleted list, and vocabulary terms get the user's spelling. Pure and
// total: when a rule does not apply the text comes back as it was. Safe on any thread.
namespace ovrin::DictationFormatting {

// The text laid out as a list when it was dictated as one ("First, ... Second, ...", or a
// "Here are the steps." heading followed by sentences), else the text unchanged. Text that
// already holds a "- " or "• " list line is never touched.
std::string apply(std::string_view text);

// Every whole-word, case-insensitive occurrence of a term replaced by the term as spelled in
// the vocabulary; longer terms first, so a phrase wins over a word inside it. Empty terms are
// ignored.
std::string preferredSpellings(std::string_view text, const std::vector<std::string>& vocabulary);

}  // namespace ovrin::DictationFormatting
