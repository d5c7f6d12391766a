#include "server/VocabularyRules.h"

#include <unordered_map>

#include "core/text/Unicode.h"

namespace ovrin::server::VocabularyRules {

namespace {

std::string termProblem(const std::string& term)
{
    // The toolkit reads ill-formed UTF-8 as U+FFFD; a term that does not survive the round
    // trip was not UTF-8 to begin with.
    if (unicode::toUtf8(unicode::toUtf16(term)) != term) {
        return "is not valid UTF-8";
    }
    const std::string trimmed = unicode::trimmed(term);
    if (trimmed.empty()) {
        return "is empty";
    }
    if (trimmed.size() != term.size()) {
        return "starts or ends with white space";
    }
    if (unicode::utf16Length(term) > maximumTermLength) {
        return "is longer than 80 UTF-16 code units";
    }
    for (const char32_t c : unicode::codePoints(term)) {
        if (unicode::isControlOrFormat(c)) {
            return "contains a control or format character";
        }
    }
    return {};
}

}  // namespace

std::string samenessKey(const std::string& term)
{
    return unicode::nfc(unicode::lowercased(term));
}

std::optional<std::string> problem(const std::vector<std::string>& terms)
{
    if (terms.size() > maximumTerms) {
        return "A vocabulary holds at most 50 terms; this one has " + std::to_string(terms.size()) + ".";
    }
    std::unordered_map<std::string, std::size_t> firstWithKey;
    for (std::size_t index = 0; index < terms.size(); ++index) {
        const std::string number = std::to_string(index + 1);
        if (const std::string reason = termProblem(terms[index]); !reason.empty()) {
            return "Term " + number + " " + reason + ".";
        }
        const auto [earlier, added] = firstWithKey.emplace(samenessKey(terms[index]), index);
        if (!added) {
            return "Terms " + std::to_string(earlier->second + 1) + " and " + number
                   + " are the same term (case is ignored).";
        }
    }
    return std::nullopt;
}

}  // namespace ovrin::server::VocabularyRules
