// The finished text can be edited on the dictation page; a running dictation's cannot.

#include "ControllerFixture.h"

namespace ovrin::testing {
namespace {

class TranscriptEdit : public ControllerTest {};

// The same edit is applied twice, but the observer, which counts only transcript notifications,
// must see exactly one change. rawTranscript keeps the recognized text, so the edit replaces only
// the shown transcript.
TEST_F(TranscriptEdit, AFinishedTranscriptTakesTheEditAndTellsObservers) {
    speech->finalText = "Meet Jon at noon.";
    listen(false);
    finish();
    ASSERT_FALSE(model->busy());
    int changes = 0;
    auto subscription = model->observe([&](Field field) { changes += field == Field::transcript ? 1 : 0; });

    model->setTranscript("Meet John at noon.");
    model->setTranscript("Meet John at noon.");

    EXPECT_EQ(model->transcript(), "Meet John at noon.");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model->rawTranscript(), "Meet Jon at noon.");
}

// The partial result reaches the transcript only after runUntilIdle. While the dictation is busy,
// setTranscript leaves that live text untouched.
TEST_F(TranscriptEdit, TheLiveTranscriptOfABusyDictationIgnoresEdits) {
    listen(false);
    speech->reportPartial("Meet Jon");
    executor.runUntilIdle();
    ASSERT_EQ(model->transcript(), "Meet Jon");

    model->setTranscript("typed over");

    EXPECT_EQ(model->transcript(), "Meet Jon");
}

}  // namespace
}  // namespace ovrin::testing
