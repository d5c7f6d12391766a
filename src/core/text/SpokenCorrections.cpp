#include "core/text/SpokenCorrections.h"

#include <algorithm>
#include <array>

#include "core/text/CleanupPolicy.h"
#include "core/text/Regex.h"

namespace ovrin::SpokenCorrections {

namespace {

using unicode::Regex;

// Words that must never be dropped as the abandoned half of a correction: after a pronoun,
// "actually" is emphasis ("it actually works").
constexpr std::array<std::string_view, 9> protectedWords = {"i",    "we", "you", "he",   "she",
                                                            "they", "it", "not", "never"};
// Words by which a restarted correction refers back to what its phrase named ("send it to").
constexpr std::array<std::string_view, 8> pronouns = {"it", "them", "him", "her", "this", "that", "these", "those"};

bool isProtected(std::string_view word) { return std::ranges::find(protectedWords, word) != protectedWords.end(); }

// Where a sequence of words first lies in the tokens at or after `from`.
std::optional<std::size_t> findSequence(const std::vector<std::string_view>& tokens,
                                        const std::vector<std::string>& sequence, std::size_t from) {
    for (std::size_t at = from; !sequence.empty() && at + sequence.size() <= tokens.size(); ++at) {
        if (std::equal(sequence.begin(), sequence.end(), tokens.begin() + static_cast<std::ptrdiff_t>(at))) {
            return at;
        }
    }
    return std::nullopt;
}

// A correction that restarts its phrase: "send the report to Ben actually send it to Rosa".
// After the cue the speaker says again the words that led up to the abandoned word, from one
// of them to the word just before it, and may refer back with a pronoun; then comes the real
// replacement. Positions are those of the correction in the text's tokens.
std::optional<Restatement> restatement(const std::vector<std::string_view>& tokens, std::size_t abandonedAt,
                                       std::size_t cueAt, std::size_t restartAt) {
    // How far back the restarted phrase may begin, and how long its second saying may be.
    constexpr std::size_t phraseWords = 8;
    constexpr std::size_t restartWords = 6;
    if (abandonedAt == 0 || restartAt >= tokens.size()) {
        return std::nullopt;
    }
    const auto at = [&](std::size_t index) { return tokens.begin() + static_cast<std::ptrdiff_t>(index); };
    const auto phraseBegin = at(abandonedAt - std::min(abandonedAt, phraseWords));
    const auto phraseEnd = at(abandonedAt);
    const auto inPhrase = [&](std::string_view word) { return std::find(phraseBegin, phraseEnd, word) != phraseEnd; };
    if (!inPhrase(tokens[restartAt])) {
        return std::nullopt;
    }
    Restatement restart{.from = cueAt,
                        .to = 0,
                        .cue = std::vector<std::string>(at(cueAt), at(restartAt)),
                        .standIns = {},
                        .replacement = std::nullopt};
    for (std::size_t i = restartAt; i < tokens.size() && i < restartAt + restartWords; ++i) {
        if (!inPhrase(tokens[i])) {
            if (std::ranges::find(pronouns, tokens[i]) == pronouns.end()) {
                return std::nullopt;
            }
            restart.standIns.emplace(tokens[i]);
        }
        if (tokens[i] == tokens[abandonedAt - 1]) {
            restart.to = i + 1;
            if (restart.to < tokens.size()) {
                restart.replacement = tokens[restart.to];
            }
            return restart;
        }
    }
    return std::nullopt;
}

}  // namespace

Corrections findIn(std::string_view text, const TextPatterns::FoldedText& folded,
                   const std::vector<std::string_view>& tokens) {
    static const Regex revision(TextPatterns::revision());
    Corrections corrections;
    std::size_t searchFrom = 0;
    for (const unicode::Match& match : revision.allMatchesWithin(text, TextPatterns::revisionWindows(text, folded))) {
        if (!match.group(1) || !match.group(2) || !match.group(3)) {
            continue;
        }
        const std::vector<std::string> abandoned = CleanupPolicy::tokens(match.group(1)->text);
        if (std::ranges::any_of(abandoned, isProtected)) {
            continue;
        }
        const std::vector<std::string> cue = CleanupPolicy::tokens(match.group(2)->text);
        const std::vector<std::string> replacement = CleanupPolicy::tokens(match.group(3)->text);
        corrections.abandoned.insert(abandoned.begin(), abandoned.end());
        corrections.cues.insert(cue.begin(), cue.end());
        corrections.replacements.insert(replacement.begin(), replacement.end());

        std::vector<std::string> said = abandoned;
        said.insert(said.end(), cue.begin(), cue.end());
        said.insert(said.end(), replacement.begin(), replacement.end());
        const std::optional<std::size_t> at = findSequence(tokens, said, searchFrom);
        if (!at) {
            continue;
        }
        searchFrom = *at + 1;
        const std::size_t cueAt = *at + abandoned.size();
        if (std::optional<Restatement> restart = restatement(tokens, *at, cueAt, cueAt + cue.size())) {
            if (restart->replacement) {
                corrections.replacements.insert(*restart->replacement);
            }
            corrections.standIns.insert(restart->standIns.begin(), restart->standIns.end());
            corrections.restatements.push_back(std::move(*restart));
        }
    }
    return corrections;
}

}  // namespace ovrin::SpokenCorrections
