/*
 * Plays scripted timelines of field polls into a CorrectionObservation and checks, after each
 * poll, the word observe returns and the state the observation is left in. Every timeline starts
 * from the same paste at offset 8, right after a fixed prefix, with the observation's clock at 0.
 * Its polls are fed in order, so each poll meets the state the earlier ones left. Together the
 * timelines fix the 2-second confirmation deadline, the 2 seconds an edit must stand before it is
 * learned, the 60-second lifetime and the reason given for each way the watch ends.
 */
#include "core/insertion/CorrectionObservation.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ovrin {
namespace {

using Range = TextInsertionTarget::Range;

// The field read "Hi Ana, " with the caret at its end when the dictation was pasted.
const std::u16string before = u"Hi Ana, ";

// Keeps the prefix as it was; rows that change the text before the span spell out the whole field
// instead.
std::u16string inField(std::u16string_view span) { return before + std::u16string(span); }
Range caret(std::int64_t at) { return {at, 0}; }

constexpr std::nullopt_t none = std::nullopt;
const std::string waiting = "waiting";
const std::string tracking = "tracking";

// An ended observation reports its stop reason even if it had been confirmed; the fallback text
// matches no row, so an ending without a reason fails the comparison.
std::string stateOf(const CorrectionObservation& observation) {
    if (observation.invalidated()) return observation.stopReason().value_or("ended without a reason");
    return observation.confirmed() ? tracking : waiting;
}

// One poll of the field, and what the watch should make of it.
struct Poll {
    double at;  // seconds since the paste
    std::u16string field;
    // None means no selection was read; the observation then confirms and tracks on the text
    // alone.
    std::optional<Range> selection;
    std::optional<std::string> learned;
    std::string after;  // waiting, tracking, or the reason the watch ended
};

struct Timeline {
    const char* name;
    std::u16string inserted;
    std::vector<Poll> polls;
};

void play(const Timeline& timeline) {
    SCOPED_TRACE(timeline.name);
    const auto anchor = DictationEditAnchor::make(before, caret(8), timeline.inserted);
    ASSERT_TRUE(anchor);
    CorrectionObservation observation(*anchor, 0.0);
    for (const Poll& poll : timeline.polls) {
        SCOPED_TRACE("poll at " + std::to_string(poll.at));
        EXPECT_EQ(observation.observe(poll.field, poll.selection, poll.at), poll.learned);
        EXPECT_EQ(stateOf(observation), poll.after);
    }
}

const std::u16string dictated = u"meet Jon at noon.";
const std::u16string pasted = inField(dictated);  // 25 units, the span is [8, 25)
// 26 units; the caret right after "John" sits at 8 + 9 = 17.
const std::u16string corrected = inField(u"meet John at noon.");

// First timeline: at 0.5 s the caret at 0 is outside [8, 25), so confirmation waits until 0.75 s.
// The half-typed "meet J" at 1.0 s differs from the 1.25 s text, so the 2 s count from 1.25 s.
// Nothing is returned at 3.0 s and "John" comes at 3.25 s. Nothing comes again at 5.5 s, because a
// settled edit is reported once.
TEST(CorrectionObservation, LearnsSettledWordReplacements) {
    // After "John" is learned, changing "meet" returns only "see". In the last timeline the field
    // shows the pasted é decomposed, one unit longer, and the paste is still confirmed. Flipping
    // between the two forms at 3.5 s teaches nothing, while "at" becoming "by" is learned 2 s
    // after 7.0 s.
    const Timeline timelines[] = {
        {"confirmed once the paste shows with the caret in the span, then a correction settles",
         dictated,
         {
             {0.25, before, caret(8), none, waiting},
             {0.5, pasted, Range{0, 0}, none, waiting},
             {0.75, pasted, caret(25), none, tracking},
             {1.0, inField(u"meet J at noon."), caret(14), none, tracking},
             {1.25, corrected, caret(17), none, tracking},
             {3.0, corrected, caret(17), none, tracking},
             {3.25, corrected, caret(17), "John", tracking},
             {5.5, corrected, caret(17), none, tracking},
         }},
        {"a second correction in the same span",
         dictated,
         {
             {0.5, pasted, caret(25), none, tracking},
             {1.0, corrected, caret(17), none, tracking},
             {3.0, corrected, caret(17), "John", tracking},
             {4.0, inField(u"see John at noon."), caret(11), none, tracking},
             {6.0, inField(u"see John at noon."), caret(11), "see", tracking},
             {59.5, inField(u"see John at noon."), caret(11), none, tracking},
         }},
        {"no selection known",
         dictated,
         {
             {0.5, pasted, none, none, tracking},
             {1.0, corrected, none, none, tracking},
             {3.0, corrected, none, "John", tracking},
         }},
        {"the field shows the paste in another canonical form",
         u"meet Jos\u00E9 at noon.",
         {
             {0.5, inField(u"meet Jose\u0301 at noon."), caret(27), none, tracking},
             {3.0, inField(u"meet Jose\u0301 at noon."), caret(27), none, tracking},
             {3.5, inField(u"meet Jos\u00E9 at noon."), caret(26), none, tracking},
             {6.0, inField(u"meet Jos\u00E9 at noon."), caret(26), none, tracking},
             {7.0, inField(u"meet Jose\u0301 by noon."), caret(22), none, tracking},
             {9.0, inField(u"meet Jose\u0301 by noon."), caret(22), "by", tracking},
         }},
    };
    for (const Timeline& timeline : timelines) play(timeline);
}

// Typing past the dictation keeps the watch tracking until the text has stood for 2 s (1.5 s to
// 3.5 s). That verdict then ends the watch, so the later "John" is ignored. A correction undone
// before it settles teaches nothing, and the watch goes on.
TEST(CorrectionObservation, LearnsNothingFromOtherEdits) {
    const Timeline timelines[] = {
        {"typing on after the dictation",
         dictated,
         {
             {0.5, pasted, caret(25), none, tracking},
             {1.0, inField(u"meet Jon at noon. See"), caret(29), none, tracking},
             {1.5, inField(u"meet Jon at noon. See you"), caret(33), none, tracking},
             {3.5, inField(u"meet Jon at noon. See you"), caret(33), none, "edit was not a supported word replacement"},
             {4.0, inField(u"meet John at noon. See you"), caret(17), none,
              "edit was not a supported word replacement"},
             {6.0, inField(u"meet John at noon. See you"), caret(17), none,
              "edit was not a supported word replacement"},
         }},
        {"a correction undone before it settled",
         dictated,
         {
             {0.5, pasted, caret(25), none, tracking},
             {1.0, corrected, caret(17), none, tracking},
             {2.0, pasted, caret(16), none, tracking},
             {4.0, pasted, caret(16), none, tracking},
             {6.0, pasted, caret(16), none, tracking},
         }},
    };
    for (const Timeline& timeline : timelines) play(timeline);
}

// At 2.0 s the deadline has passed, so even an exact paste with the caret inside comes too late. A
// first poll at 60 s reports expiry rather than the missing confirmation.
TEST(CorrectionObservation, EndsWhenThePasteDoesNotShow) {
    const Timeline timelines[] = {
        {"the application reformatted the paste",
         dictated,
         {
             {0.5, inField(u"Meet Jon at noon."), caret(25), none, waiting},
             {1.75, inField(u"Meet Jon at noon."), caret(25), none, waiting},
             {2.0, inField(u"Meet Jon at noon."), caret(25), none, "paste was not confirmed"},
             {2.5, pasted, caret(25), none, "paste was not confirmed"},
         }},
        {"the selection stays outside the span",
         dictated,
         {
             {0.5, pasted, Range{0, 25}, none, waiting},
             {2.0, pasted, caret(25), none, "paste was not confirmed"},
         }},
        {"the first poll comes after the watch's lifetime",
         dictated,
         {
             {60.0, pasted, caret(25), none, "observation expired"},
         }},
    };
    for (const Timeline& timeline : timelines) play(timeline);
}

// With no selection known, the same prefix change gets the text-only reason. In the last timeline
// "John" appears at 57.5 s and would settle at 59.5 s, but the next poll is at 60.0 s and expiry
// comes first.
TEST(CorrectionObservation, EndsWhenTheSpanCanNoLongerBeTrusted) {
    const Timeline timelines[] = {
        {"select-all in a field with other text",
         dictated,
         {
             {0.5, pasted, caret(25), none, tracking},
             {1.0, pasted, Range{0, 25}, none, "selection or text left the dictated span"},
         }},
        {"the caret moved before the span",
         dictated,
         {
             {0.5, pasted, caret(25), none, tracking},
             {1.0, pasted, caret(7), none, "selection or text left the dictated span"},
         }},
        {"text before the span changed, caret in the span",
         dictated,
         {
             {0.5, pasted, caret(25), none, tracking},
             {1.0, u"Hi Anna, meet Jon at noon.", caret(26), none, "selection or text left the dictated span"},
         }},
        {"text before the span changed, no selection known",
         dictated,
         {
             {0.5, pasted, none, none, tracking},
             {1.0, u"Hi Anna, meet Jon at noon.", none, none, "text changed outside the dictated span"},
         }},
        {"the lifetime ends while a correction settles",
         dictated,
         {
             {0.5, pasted, caret(25), none, tracking},
             {57.5, corrected, caret(17), none, tracking},
             {59.0, corrected, caret(17), none, tracking},
             {60.0, corrected, caret(17), none, "observation expired"},
         }},
    };
    for (const Timeline& timeline : timelines) play(timeline);
}

}  // namespace
}  // namespace ovrin
