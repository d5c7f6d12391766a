// Which clipboard targets are copied, and how a copy is handed back to Qt to serve.
#include "platform/clipboard/ClipboardTargets.h"

#include <gtest/gtest.h>

namespace ovrin::platform {
namespace {

// The protocol targets listed first are never copied, and neither is the empty name. Any other
// name is copied as data, including a lower-case spelling of a protocol target.
TEST(ClipboardTargets, OnlyRepresentationsAreCopied) {
    const std::pair<const char*, bool> cases[] = {
        {"TARGETS", false},         {"MULTIPLE", false},
        {"TIMESTAMP", false},       {"SAVE_TARGETS", false},
        {"DELETE", false},          {"INSERT_SELECTION", false},
        {"INSERT_PROPERTY", false}, {"", false},
        {"UTF8_STRING", true},      {"image/png", true},
        {"text/uri-list", true},    {"application/x-ovrin-test", true},
        {"targets", true},  // atom names are case-sensitive: this one is an owner's own type
    };
    for (const auto& [target, copied] : cases) EXPECT_EQ(isCopiedTarget(target), copied) << target;
}

// Each case gives the items an owner offered and the list expected back, in order.
TEST(ClipboardTargets, TheTextTargetsAreServedFromTheOwnersUtf8Text) {
    // The STRING cases below carry the same text in Latin-1, which must come back as these UTF-8
    // bytes.
    const std::string utf8 = "caf\xc3\xa9";
    struct Case {
        const char* name;
        std::vector<PasteboardItem> items;
        Representations served;
    };
    // The text targets UTF8_STRING, TEXT, STRING and text/plain fold into one text/plain served
    // from UTF-8. It goes where the first of them stood. A separate text/plain;charset=utf-8 is
    // kept as it is. A STRING is dropped whenever UTF-8 text exists. Across items, the first item
    // to offer a type wins.
    const Case cases[] = {
        {"GTK's text targets: its text/plain is only an ASCII rendering",
         {{{{"UTF8_STRING", utf8}, {"TEXT", utf8}, {"STRING", "caf\xe9"}, {"text/plain", "caf\\u00e9"}}}},
         {{"text/plain", utf8}}},
        {"an old client's Latin-1 STRING alone", {{{{"STRING", "caf\xe9"}}}}, {{"text/plain", utf8}}},
        {"text/plain alone", {{{{"text/plain", "plain"}}}}, {{"text/plain", "plain"}}},
        {"the text keeps the place of its first target among the others",
         {{{{"image/png", "png"}, {"UTF8_STRING", utf8}, {"text/plain;charset=utf-8", utf8}, {"STRING", "x"}}}},
         {{"image/png", "png"}, {"text/plain", utf8}, {"text/plain;charset=utf-8", utf8}}},
        {"other types byte for byte, empty ones too",
         {{{{"application/x-ovrin-test", std::string("\0\xff", 2)}, {"text/html", ""}}}},
         {{"application/x-ovrin-test", std::string("\0\xff", 2)}, {"text/html", ""}}},
        {"a later item's type that an earlier one had is dropped",
         {{{{"image/png", "first"}}}, {{{"image/png", "second"}, {"text/html", "<b>"}}}},
         {{"image/png", "first"}, {"text/html", "<b>"}}},
        {"nothing", {}, {}},
    };
    for (const auto& [name, items, served] : cases) EXPECT_EQ(formatsToServe(items), served) << name;
}

}  // namespace
}  // namespace ovrin::platform
