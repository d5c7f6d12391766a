#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/CleanupResult.h"

// The deterministic rules around model cleanup: how long a cleanup may take, when the model
// can be skipped altogether, and whether a model's answer keeps everything the speaker said.
// A language model may answer, summarise, drop or invent words; nothing it returns replaces
// a transcript without passing accept(). Pure functions; they never call a model.
namespace ovrin::CleanupPolicy {

// Names the revision of these rules.
inline constexpr std::string_view version = "2026-09-17.4";

// The prose instruction text.
const std::string& instructions();

// The whole time one cleanup may take: 1, 2, 3 or 5 seconds by the number of
// whitespace-separated words; at least 2 when spoken controls or a non-prose profile ask for
// more editing.
std::chrono::seconds completionBudget(std::string_view transcript);

// The result when the model has nothing to do: a clean, punctuated sentence, or a dictated
// list the deterministic rules can lay out. Vocabulary spellings are applied to it. Nothing
// when the transcript holds fillers, corrections, spoken controls or repeated words.
std::optional<CleanupResult> fastResult(std::string_view transcript, const std::vector<std::string>& vocabulary);

// Whether a model's answer may replace the original: real text, of plausible length, that
// passes preservesWords.
bool accept(std::string_view candidate, std::string_view original);

// Whether the candidate keeps every content word, number and currency sign of the original in
// the same order and adds none, allowing for removed fillers and stutters, resolved spoken
// corrections (a restarted phrase included), executed spoken punctuation and list layout.
// Canonically equivalent spellings are the same word.
bool preservesWords(std::string_view candidate, std::string_view original);

// The building blocks of preservesWords, exposed so they can be checked on their own.

// Lower-cased, typographic apostrophes made straight, common contractions expanded
// ("don't" -> "do not") and list markers at line starts removed.
std::string normalized(std::string_view text);
// normalized(text) split into maximal runs of letters, digits and apostrophes; a combining
// mark stays with the letter before it.
std::vector<std::string> tokens(std::string_view text);
// Immediate repetitions of one to four tokens collapsed ("i think i think this" -> "i think
// this"), except where a negation or a number is repeated.
std::vector<std::string> removingAdjacentRepetition(const std::vector<std::string>& tokens);

}  // namespace ovrin::CleanupPolicy
