/*
 * Decides which selection targets are worth copying and turns pasteboard items into the formats a
 * Qt mime object must carry. The representations of all items are merged first, keeping the first
 * one of each type. Then the four plain-text targets collapse into one text/plain entry. Its text
 * comes from the most faithful member present, and it takes the place where the first member
 * stood.
 */
#include "platform/clipboard/ClipboardTargets.h"

#include <algorithm>
#include <array>
#include <optional>

namespace ovrin::platform {

namespace {

constexpr std::string_view plainText = "text/plain";
constexpr std::string_view utf8String = "UTF8_STRING";
constexpr std::string_view latin1String = "STRING";
constexpr std::string_view compoundText = "TEXT";

bool isPlainTextFamily(std::string_view type) {
    return type == plainText || type == utf8String || type == latin1String || type == compoundText;
}

// Each Latin-1 byte is its own code point. Below 0x80 it stays one byte; above that it becomes
// two, so 0xE9 gives 0xC3 0xA9.
std::string utf8FromLatin1(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const unsigned char c : latin1) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xc0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return utf8;
}

// The text behind the plain-text family, from the most faithful target the owner offered.
std::optional<std::string> plainTextOf(const Representations& representations) {
    auto find = [&](std::string_view type) -> const std::string* {
        const auto found = std::find_if(representations.begin(), representations.end(),
                                        [&](const auto& representation) { return representation.first == type; });
        return found == representations.end() ? nullptr : &found->second;
    };
    // UTF8_STRING wins over text/plain, which may be only an ASCII rendering. STRING is re-encoded
    // from Latin-1, and TEXT, tried last, is taken byte for byte.
    if (const auto* text = find(utf8String)) return *text;
    if (const auto* text = find(plainText)) return *text;
    if (const auto* text = find(latin1String)) return utf8FromLatin1(*text);
    if (const auto* text = find(compoundText)) return *text;
    return std::nullopt;
}

}  // namespace

bool isCopiedTarget(std::string_view target) {
    static constexpr std::array<std::string_view, 7> notCopied = {
        "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY"};
    // An empty target name is never copied, and neither is any of the seven listed here.
    return !target.empty() && std::find(notCopied.begin(), notCopied.end(), target) == notCopied.end();
}

Representations formatsToServe(const std::vector<PasteboardItem>& items) {
    Representations all;
    for (const auto& item : items) {
        for (const auto& representation : item.representations) {
            const bool known = std::any_of(all.begin(), all.end(),
                                           [&](const auto& kept) { return kept.first == representation.first; });
            if (!known) all.push_back(representation);
        }
    }
    // This looks at the merged list, so a STRING from one item and a UTF8_STRING from a later one
    // still yield the UTF-8 text.
    auto text = plainTextOf(all);
    Representations served;
    for (auto& [type, bytes] : all) {
        if (!isPlainTextFamily(type)) {
            served.emplace_back(std::move(type), std::move(bytes));
        } else if (text) {
            // In the place of the family's first member, so the owner's order of preference holds.
            served.emplace_back(std::string(plainText), *text);
            // Resetting makes the later members of the family add nothing, so text/plain appears
            // exactly once.
            text.reset();
        }
    }
    return served;
}

}  // namespace ovrin::platform
