#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/TextPatterns.h"

// Spoken self-corrections in a transcript ("Sunday no sorry Saturday"): the words the speaker
// took back, the replacements, and the cues between them; and, for a correction that says its
// phrase again ("to Ben actually send it to Rosa"), the restart that goes with the cue.
// Internal to the text rules.
namespace ovrin::SpokenCorrections {

using Words = std::set<std::string, std::less<>>;

// The restarted part of a correction, as a range [from, to) of the text's tokens: the cue and
// the words said again, which go together when an edited text drops the cue.
struct Restatement {
    std::size_t from;
    std::size_t to;
    std::vector<std::string> cue;
    Words standIns;                          // pronouns said again in place of what they name
    std::optional<std::string> replacement;  // the word after the restart
};

struct Corrections {
    Words abandoned;
    Words replacements;
    Words cues;
    Words standIns;
    std::vector<Restatement> restatements;
};

// Every match of TextPatterns::revision in the text whose abandoned word is no pronoun or
// negation ("it actually works" is emphasis), all of it in normalized tokens. `tokens` are the
// tokens of the whole text (CleanupPolicy::tokens), where restarts are looked for.
Corrections findIn(std::string_view text, const TextPatterns::FoldedText& folded,
                   const std::vector<std::string_view>& tokens);

}  // namespace ovrin::SpokenCorrections
