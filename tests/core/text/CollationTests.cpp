/*
 * Checks that containment search ignores case, accents and decomposed accents, while sorting is
 * numeric-aware and case-blind but still tells accented names apart.
 */
#include "core/text/Collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ovrin;

namespace {

TEST(Collation, ContainmentIgnoresCaseAndAccents) {
    struct Row {
        const char* text;
        const char* query;
        bool contains;
    };
    // An empty query is found in any text, nothing is found in empty text, and "Straße" contains
    // "strasse" through full case folding.
    const Row rows[] = {
        {"NASA", "nasa", true},
        {"Café Noir", "cafe", true},
        {"cafe", "CAFÉ", true},
        {"Ångström", "angst", true},
        {"Ada Lovelace", "love", true},
        {"Ada", "Bo", false},
        {"Ada", "", true},
        {"", "a", false},
        {"Straße", "strasse", true},
        {"e\u0301clair", "éclair", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.query);
        EXPECT_EQ(collation::localizedContains(row.text, row.query), row.contains);
    }
}

TEST(Collation, OrdersLikeAFileBrowser) {
    std::vector<std::string> names{"item 10", "Zed", "item 2", "apple", "Banana", "Item 1"};
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return collation::localizedCompare(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "Item 1", "item 2", "item 10", "Zed"}));
    // Unlike containment, comparison keeps accents apart: a difference in case alone compares
    // equal, a difference in accent does not.
    EXPECT_EQ(collation::localizedCompare("nasa", "NASA"), 0);
    EXPECT_NE(collation::localizedCompare("cafe", "café"), 0);
}

}  // namespace
