/*
 * Checks that items builds the tray menu from a phase text and three flags. The order is a
 * disabled phase item, open, then finish and cancel only while busy, then copy last result, a
 * separator and quit. Finish is enabled only while recording, cancel whenever shown, and copy only
 * when a result exists.
 */
#include "core/ui/TrayMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ovrin;
using namespace ovrin::tray_menu;

namespace {

struct Case {
    const char* name;
    State state;
    std::vector<Item> expected;
};

// The separator has empty text and is enabled, like open and quit in every case.
const Item separatorItem{Command::separator, "", true};
const Item quitItem{Command::quit, "Quit Ovrin", true};
const Item openItem{Command::openWindow, "Open Ovrin", true};

TEST(TrayMenu, OffersFinishAndCancelOnlyWhileBusyAndFinishOnlyWhileRecording) {
    const std::vector<Case> cases = {
        {"idle without a result",
         {"Ready", false, false, false},
         {{Command::phase, "Ready", false},
          openItem,
          {Command::copyLastResult, "Copy last result", false},
          separatorItem,
          quitItem}},
        {"idle with a result",
         {"Copied", false, false, true},
         {{Command::phase, "Copied", false},
          openItem,
          {Command::copyLastResult, "Copy last result", true},
          separatorItem,
          quitItem}},
        {"recording",
         {"Listening", true, true, false},
         {{Command::phase, "Listening", false},
          openItem,
          {Command::finishDictation, "Finish dictation", true},
          {Command::cancelDictation, "Cancel dictation", true},
          {Command::copyLastResult, "Copy last result", false},
          separatorItem,
          quitItem}},
        {"busy after the microphone closed",
         {"Transcribing…", true, false, true},
         {{Command::phase, "Transcribing…", false},
          openItem,
          {Command::finishDictation, "Finish dictation", false},
          {Command::cancelDictation, "Cancel dictation", true},
          {Command::copyLastResult, "Copy last result", true},
          separatorItem,
          quitItem}},
    };
    for (const auto& c : cases) EXPECT_EQ(items(c.state), c.expected) << c.name;
}

}  // namespace
