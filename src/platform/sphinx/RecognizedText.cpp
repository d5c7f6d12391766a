#include "platform/sphinx/RecognizedText.h"

#include "core/speech/TermPronunciation.h"
#include "core/speech/WrittenAbbreviations.h"

#include <cctype>
#include <vector>

namespace ovrin::platform::RecognizedText {

namespace {

bool enclosedIn(std::string_view token, std::string_view open, std::string_view close) {
    return token.size() >= open.size() + close.size() && token.starts_with(open) && token.ends_with(close);
}

// Silence, sentence boundaries, noise and filler words of the model: "<sil>", "<s>", "</s>",
// "[NOISE]", "[SPEECH]", "++UH++", and the "(NULL)" of an empty path.
bool isMarker(std::string_view token) {
    return enclosedIn(token, "<", ">") || enclosedIn(token, "[", "]") || enclosedIn(token, "++", "++") ||
        token == "(NULL)";
}

// "read(2)" is the dictionary's second pronunciation of "read".
std::string_view withoutPronunciationNumber(std::string_view token) {
    if (!token.ends_with(')')) return token;
    const auto open = token.rfind('(');
    if (open == std::string_view::npos || open == 0 || open + 2 >= token.size()) return token;
    for (auto i = open + 1; i + 1 < token.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(token[i]))) return token;
    return token.substr(0, open);
}

std::vector<std::string> words(std::string_view hypothesis) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < hypothesis.size()) {
        while (at < hypothesis.size() && std::isspace(static_cast<unsigned char>(hypothesis[at]))) ++at;
        const auto start = at;
        while (at < hypothesis.size() && !std::isspace(static_cast<unsigned char>(hypothesis[at]))) ++at;
        const auto token = hypothesis.substr(start, at - start);
        if (token.empty() || isMarker(token)) continue;
        // A vocabulary phrase is one dictionary word with underscores for its spaces.
        std::string word = TermPronunciation::recognisedForm(withoutPronunciationNumber(token));
        // The pronoun is the one word English always capitalises: "i", "i'm", "i'll", "i've", "i'd".
        if (word == "i" || word.starts_with("i'")) word[0] = 'I';
        result.push_back(std::move(word));
    }
    return WrittenAbbreviations::written(std::move(result));
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

}  // namespace

std::string partial(std::string_view hypothesis) { return joined(words(hypothesis)); }

std::string written(std::string_view hypothesis) {
    std::string text = partial(hypothesis);
    if (text.empty()) return text;
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const char last = text.back();
    if (last != '.' && last != '!' && last != '?') text += '.';
    return text;
}

}  // namespace ovrin::platform::RecognizedText
