#include "core/insertion/InsertionSafety.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace ovrin {
namespace {

struct Facts {
    bool sameApp = true;
    bool sameField = true;
    bool sameSelection = true;
    bool userEdited = false;
    bool secureField = false;
    bool sameContent = true;
};

bool canInsert(const Facts& facts) {
    return InsertionSafety::canInsert(facts.sameApp, facts.sameField, facts.sameSelection, facts.userEdited,
                                      facts.secureField, facts.sameContent);
}

TEST(InsertionSafety, InsertsOnlyWhenNothingAboutTheDestinationMoved) {
    EXPECT_TRUE(canInsert(Facts{}));

    const std::array<std::pair<std::string, bool Facts::*>, 6> facts = {{
        {"sameApp", &Facts::sameApp},
        {"sameField", &Facts::sameField},
        {"sameSelection", &Facts::sameSelection},
        {"userEdited", &Facts::userEdited},
        {"secureField", &Facts::secureField},
        {"sameContent", &Facts::sameContent},
    }};
    for (const auto& [name, fact] : facts) {
        SCOPED_TRACE(name + " flipped");
        Facts flipped;
        flipped.*fact = !(flipped.*fact);
        EXPECT_FALSE(canInsert(flipped));
    }
}

}  // namespace
}  // namespace ovrin
