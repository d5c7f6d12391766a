/*
 * Checks DictationPage against the controller fixture's model and fake speech, along with the
 * ShortcutKeys widget and the ink drying colour. say() feeds one partial result through the fake
 * and runs the executor so the page sees it. dictate() sets the final text and runs a whole
 * dictation to its end before any page exists. The tests read the page's own accessors and the
 * colours inside the live transcript's document. Where a timer or animation runs on real time,
 * they spin the Qt event loop.
 */
#include "UiApplication.h"

#include "app/ink/InkButton.h"
#include "app/ink/InkDrying.h"
#include "app/ink/InkPainting.h"
#include "app/ink/Keycap.h"
#include "app/ink/ShortcutKeys.h"
#include "app/pages/DictationPage.h"
#include "core/dictation/ControllerFixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace ovrin::testing {
namespace {

using namespace std::chrono_literals;
using namespace ovrin::app;

class DictationPageTest : public ControllerTest {
protected:
    QApplication& application = test::uiApplication();  // before any widget

    // Partial results reach the page only once the executor runs the queued work.
    void say(const std::string& partial) {
        speech->reportPartial(partial);
        executor.runUntilIdle();
    }
    // The final text is set before the dictation starts, so finish() ends with exactly this text.
    void dictate(const std::string& text) {
        speech->finalText = text;
        listen(false);
        finish();
    }
};

// The colour the live transcript draws its `index`-th character in.
QColor liveColourAt(const QTextEdit& live, int index) {
    QTextCursor cursor(live.document());
    // A cursor's char format is that of the character before its position, so index + 1 reads the
    // character at index; index 0 reads position 1.
    cursor.setPosition(index + 1);
    return cursor.charFormat().foreground().color();
}

TEST_F(DictationPageTest, RecordHereBecomesFinishWithCancelAndAfterStopOnlyCancelIsLeft) {
    DictationPage page(model, {});
    EXPECT_EQ(page.primaryButton()->text(), "Record here");
    EXPECT_TRUE(page.cancelButton()->isHidden());

    page.primaryButton()->click();
    executor.runUntilIdle();
    ASSERT_TRUE(model->recording());
    EXPECT_FALSE(model->insertOnCompletion()) << "the result stays on the page";
    EXPECT_EQ(page.primaryButton()->text(), "Finish");
    EXPECT_TRUE(page.primaryButton()->isEnabled());
    EXPECT_FALSE(page.cancelButton()->isHidden());
    EXPECT_EQ(page.cancelButton()->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(page.title(), "Listening");

    // The gate holds transcription open, so the page can be seen in its busy state between stop
    // and result.
    speech->transcribeGate = makeGate();
    page.primaryButton()->click();
    executor.runUntilIdle();
    ASSERT_TRUE(model->busy());
    ASSERT_FALSE(model->recording());
    EXPECT_EQ(page.primaryButton()->text(), "Record here");
    // After the stop, the primary button reads Record here again but stays disabled; only Cancel
    // works until transcription ends.
    EXPECT_FALSE(page.primaryButton()->isEnabled());
    EXPECT_FALSE(page.cancelButton()->isHidden());
    EXPECT_TRUE(page.copyButton()->isHidden());

    page.cancelButton()->click();
    executor.runUntilIdle();
    EXPECT_FALSE(model->busy());
    EXPECT_TRUE(page.cancelButton()->isHidden());
    EXPECT_TRUE(page.primaryButton()->isEnabled());
}

TEST_F(DictationPageTest, TheUnchangedStartOfTheLiveTranscriptIsInkAndTheRestFreshGrey) {
    DictationPage page(model, {});
    listen(false);
    const QColor inkColour = toQColor(ink::light.text);
    const QColor freshColour = toQColor(ink::light.fresh);

    say("Meet Jon ");
    // The first partial has nothing to compare against, so none of it is settled.
    EXPECT_EQ(page.settled(), 0u);
    say("Meet Jon at noon");
    // "Meet Jon " is the 9-character start shared with the previous partial, so characters 0–8 are
    // ink and character 9 onwards is fresh grey.
    EXPECT_EQ(page.settled(), 9u);
    EXPECT_EQ(page.liveTranscript()->toPlainText(), "Meet Jon at noon");
    EXPECT_FALSE(page.liveTranscript()->isHidden());
    EXPECT_TRUE(page.transcriptEditor()->isHidden());
    EXPECT_EQ(liveColourAt(*page.liveTranscript(), 8), inkColour);
    EXPECT_EQ(liveColourAt(*page.liveTranscript(), 9), freshColour);

    // Changing the third character cuts the shared start to "Me", 2 characters, so the ink shrinks
    // back.
    say("Me t Jon at noon");
    EXPECT_EQ(page.settled(), 2u);
    EXPECT_EQ(liveColourAt(*page.liveTranscript(), 1), inkColour);
    EXPECT_EQ(liveColourAt(*page.liveTranscript(), 2), freshColour);
}

TEST_F(DictationPageTest, TheFinishedTextDriesFromFreshGreyToInkInTheEditor) {
    DictationPage page(model, {});
    listen(false);
    EXPECT_EQ(page.dryness(), 0);
    finish();
    ASSERT_FALSE(model->busy());
    EXPECT_FALSE(page.transcriptEditor()->isHidden());
    EXPECT_EQ(page.transcriptEditor()->toPlainText(), QString::fromStdString(model->transcript()));
    EXPECT_LT(page.dryness(), 1);
    // Drying runs on real time, so dryness is below 1 right after finish, and the event loop is
    // spun until it reaches 1.
    EXPECT_TRUE(test::spinEventLoopUntil([&] { return page.dryness() == 1; }, 3s));
    EXPECT_EQ(page.transcriptEditor()->palette().color(QPalette::Text), toQColor(ink::light.text));
}

TEST_F(DictationPageTest, CopiedShowsForTwoSecondsAndAnEditResetsItAtOnce) {
    dictate("Meet Jon at noon.");
    DictationPage page(model, {});
    ASSERT_FALSE(page.copyButton()->isHidden());
    EXPECT_EQ(page.copyButton()->text(), "Copy");

    QElapsedTimer clock;
    clock.start();
    page.copyButton()->click();
    EXPECT_EQ(pasteboard->texts.back(), "Meet Jon at noon.");
    EXPECT_EQ(page.copyButton()->text(), "Copied");
    ASSERT_TRUE(test::spinEventLoopUntil([&] { return !page.copied(); }, 4s));
    // A real clock checks that Copied lasted about two seconds; 1990 ms allows 10 ms of timer
    // slack.
    EXPECT_GE(clock.elapsed(), 1990);
    EXPECT_EQ(page.copyButton()->text(), "Copy");

    page.copyButton()->click();
    ASSERT_TRUE(page.copied());
    page.transcriptEditor()->moveCursor(QTextCursor::End);
    // An edit in the editor clears Copied at once and is written back to the model's transcript.
    page.transcriptEditor()->insertPlainText(" Bring slides.");
    EXPECT_FALSE(page.copied());
    EXPECT_EQ(page.copyButton()->text(), "Copy");
    EXPECT_EQ(model->transcript(), "Meet Jon at noon. Bring slides.");
}

TEST_F(DictationPageTest, TheLiveTranscriptKeepsItsNewestWordsInView) {
    DictationPage page(model, {});
    page.resize(600, 900);
    page.show();
    listen(false);
    std::string text;
    // Forty growing partials overflow the live transcript, so it has to scroll.
    for (int line = 0; line < 40; ++line) {
        text += "Another line of the meeting notes, said aloud. ";
        say(text);
    }
    QApplication::processEvents();
    const auto* scroll = page.liveTranscript()->verticalScrollBar();
    EXPECT_EQ(page.liveTranscript()->height(), 420) << "the sheet stops growing";
    EXPECT_GT(scroll->maximum(), 0);
    // Scrolled to the very bottom, so the newest words are in view.
    EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST_F(DictationPageTest, TitleSaysReadyOnceADictationEnded) {
    DictationPage page(model, {});
    EXPECT_EQ(page.title(), "Ready when you are");
    listen(false);
    EXPECT_EQ(page.title(), "Listening");
    finish();
    EXPECT_EQ(page.title(), "Ready when you are");
}

TEST(ShortcutKeysWidget, NamesTheShortcutAsOneElementAndPressesEveryKeyTogether) {
    test::uiApplication();
    struct Case {
        ShortcutChoice choice;
        QString name;
        QStringList labels;
    };
    const std::vector<Case> cases = {
        {ShortcutChoice::fn, "Fn", {"fn"}},
        {ShortcutChoice::rightOption, "Right Alt", {"right alt"}},
        {ShortcutChoice::controlOptionSpace, "Control + Alt + Space", {"control", "alt", "space"}},
    };
    ShortcutKeys keys;
    // One widget is reused for every case, and pressed is reset after each, so each case starts
    // released.
    for (const auto& c : cases) {
        keys.setChoice(c.choice);
        keys.setPressed(true);
        QStringList labels;
        for (const auto* keycap : keys.keycaps()) {
            labels << keycap->label();
            EXPECT_TRUE(keycap->pressed());
        }
        EXPECT_EQ(keys.accessibleName(), c.name);
        EXPECT_EQ(labels, c.labels);
        keys.setPressed(false);
    }
}

TEST(InkDrying, RunsFromTheFreshGreyToInk) {
    // 0 and 1 must give the two end colours exactly; 0.5 only has to differ from the fresh grey.
    EXPECT_EQ(dryingInk(ink::light, 0), toQColor(ink::light.fresh));
    EXPECT_EQ(dryingInk(ink::light, 1), toQColor(ink::light.text));
    EXPECT_NE(dryingInk(ink::light, 0.5), toQColor(ink::light.fresh));
}

}  // namespace
}  // namespace ovrin::testing
