/*
 * Decides what the server's reply becomes. writtenText() cuts bracketed event markers out of the
 * server text and collapses its whitespace. finalText() keeps that text when anything is left, and
 * otherwise returns the recognizer's text with a notice. forRecording() sets how long to wait for
 * the server, and prompt() joins the vocabulary within a length.
 */
#include "core/speech/TranscriptionServerRule.h"

#include "core/speech/SpeechTexts.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace ovrin::transcription_server {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// "[BLANK_AUDIO]", "[MUSIC]", "[ Silence ]": a marker of the server's, not dictated words.
bool isEventMarker(std::string_view inside) {
    bool hasLetter = false;
    for (char c : inside) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && c != '_' && c != ' ' && c != '-') return false;
        hasLetter = hasLetter || letter;
    }
    // Only letters, underscores, spaces and hyphens are allowed, with at least one letter: "[1]"
    // and "[]" stay in the text.
    return hasLetter;
}

std::string withoutEventMarkers(std::string_view text) {
    std::string kept;
    while (!text.empty()) {
        const auto open = text.find('[');
        const auto close = open == std::string_view::npos ? open : text.find(']', open);
        // With no closing bracket, or with brackets around anything else, the text is kept through
        // the '[' and the search resumes after it, so "[a [MUSIC]" still loses its marker.
        if (close == std::string_view::npos || !isEventMarker(text.substr(open + 1, close - open - 1))) {
            const auto upto = open == std::string_view::npos ? text.size() : open + 1;
            kept.append(text.substr(0, upto));
            text.remove_prefix(upto);
            continue;
        }
        kept.append(text.substr(0, open));
        // The marker becomes a space so that the words on either side stay apart;
        // collapsedSpaces() later removes it wherever it is extra.
        kept.push_back(' ');
        text.remove_prefix(close + 1);
    }
    return kept;
}

std::string collapsedSpaces(std::string_view text) {
    std::string collapsed;
    bool pendingSpace = false;
    for (char c : text) {
        if (isSpace(c)) {
            // Whitespace before the first character and after the last is dropped, and any run
            // inside the text becomes one space.
            pendingSpace = !collapsed.empty();
            continue;
        }
        if (pendingSpace) collapsed.push_back(' ');
        pendingSpace = false;
        collapsed.push_back(c);
    }
    return collapsed;
}

}  // namespace

async::Duration AnswerLimit::forRecording(double recordedSeconds) const {
    const auto share = std::chrono::duration_cast<async::Duration>(
        std::chrono::duration<double>(std::max(0.0, recordedSeconds) * perRecordedSecond));
    return std::min(cap, base + share);
}

std::string writtenText(std::string_view serverText) { return collapsedSpaces(withoutEventMarkers(serverText)); }

FinalText finalText(std::string recognizerText, const ServerAnswer& answer) {
    switch (answer.outcome) {
    case Outcome::answered: {
        auto text = writtenText(answer.text);
        // Empty server text is still returned when the recognizer also heard nothing; the result
        // is then empty and has no notice.
        if (!text.empty() || recognizerText.empty()) return FinalText{std::move(text), std::nullopt};
        return FinalText{std::move(recognizerText), std::string(SpeechTexts::transcriptionServerHeardNothing)};
    }
    case Outcome::timedOut:
        return FinalText{std::move(recognizerText), std::string(SpeechTexts::transcriptionServerTooSlow)};
    case Outcome::failed: break;
    }
    return FinalText{std::move(recognizerText), std::string(SpeechTexts::transcriptionServerFailed)};
}

std::string prompt(const std::vector<std::string>& terms, std::size_t maximumLength) {
    std::string joined;
    std::set<std::string> seen;
    for (const auto& term : terms) {
        auto trimmed = collapsedSpaces(term);
        // Duplicates are compared after collapsing spaces, and case counts.
        if (trimmed.empty() || !seen.insert(trimmed).second) continue;
        const std::size_t added = (joined.empty() ? 0 : 2) + trimmed.size();
        // The first term that would pass maximumLength ends the list, so shorter terms after it
        // are left out too: with a limit of 12, "Kelvo" followed by "GPT4 Labs" needs 5 + 2 + 9 =
        // 16 and gives "Kelvo".
        if (joined.size() + added > maximumLength) break;
        if (!joined.empty()) joined += ", ";
        joined += trimmed;
    }
    return joined;
}

}  // namespace ovrin::transcription_server
