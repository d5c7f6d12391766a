/*
 * Tests text insertion against fakes. Capture reads the frontmost application's focused field, its
 * selection and a digest of its text, once at the key press and again after captureSettling; the
 * second read decides. Insertion then checks that nothing moved, lends the clipboard, sends the
 * paste keys, and gives the clipboard back on a timer. Each refusal must send no keys, log a
 * single reason line, and leave the user's clipboard as it was. Further tests cover how dictated
 * text joins the text before the caret, terminal paste keys, X terminals pasting PRIMARY, and
 * overlapping pastes.
 */
#include "core/insertion/ContentDigest.h"

#include "InsertionFixture.h"

#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ovrin {
namespace {

using testing::couldNotPrepare;
using testing::couldNotSend;
using testing::destinationChanged;
using testing::FakeElement;
using testing::InsertionFixture;
using testing::noDestination;
using testing::ScriptedPasteSender;
using Paste = ScriptedPasteSender::Paste;

std::string hex(const TextInsertionTarget::Digest& digest) {
    std::ostringstream out;
    // Writes each digest byte as two lowercase hex digits, zero-padded, so byte 0x0a becomes "0a".
    for (auto byte : digest) out << std::hex << std::setw(2) << std::setfill('0') << int(byte);
    return out.str();
}

// Reads the fake element's id from the captured field. The reference dynamic_cast throws
// std::bad_cast for any other element type, and the field must be present, so this is only called
// on targets that have a field.
int elementId(const TextInsertionTarget& target) { return dynamic_cast<const FakeElement&>(*target.field).id; }

TEST(ContentDigest, IsTheSha256OfTheUtf8Text) {
    // Compared with the known digest of "abc". The second check shows that changing a single
    // letter changes the digest.
    EXPECT_EQ(hex(contentDigest("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_NE(contentDigest("Hi Ana, "), contentDigest("Hi Ann, "));
}

using TextInsertionTest = InsertionFixture;

TEST_F(TextInsertionTest, CaptureRemembersTheFocusedFieldItsSelectionAndADigestOfItsText) {
    const auto target = capture();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pid, editor);
    EXPECT_EQ(elementId(*target), 1);
    // Range is a start and a length, so the caret after the eight characters of "Hi Ana, " reads
    // as Range{8, 0}.
    EXPECT_EQ(target->selection, (Range{8, 0}));
    EXPECT_EQ(target->contentDigest, contentDigest("Hi Ana, "));
}

TEST_F(TextInsertionTest, CaptureLeavesOutWhatCannotBeRead) {
    // Unreadable text or selection is left empty in the target rather than making the capture
    // fail.
    field().text.reset();
    field().selection.reset();
    auto target = capture();
    ASSERT_TRUE(target);
    EXPECT_EQ(elementId(*target), 1);
    EXPECT_FALSE(target->selection);
    EXPECT_FALSE(target->contentDigest);

    // An application that reports no focused element is still a destination, by its process.
    accessibility->fields.clear();
    target = capture();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pid, editor);
    EXPECT_FALSE(target->field);
    EXPECT_FALSE(target->selection);
    EXPECT_FALSE(target->contentDigest);
}

TEST_F(TextInsertionTest, CaptureFindsNoDestination) {
    struct Case {
        const char* name;
        std::function<void(InsertionFixture&)> arrange;
    };
    const std::vector<Case> cases = {
        {"no accessibility", [](auto& f) { f.accessibility->accessible = false; }},
        {"no application in front", [](auto& f) { f.accessibility->frontmost.reset(); }},
        {"Ovrin itself in front", [](auto& f) { f.accessibility->frontmost = f.accessibility->own; }},
        {"a password field", [](auto& f) { f.accessibility->fields[editor] = testing::passwordField(1); }},
        {"an application on the bus whose focus cannot be found",
         [](auto& f) {
             f.accessibility->fields.clear();
             // The application is known to have an accessibility tree but reports no focus. Unlike
             // the process-only case above, this yields no target.
             f.accessibility->withTree.insert(editor);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a readable editor in front, so only the arranged condition makes
        // capture return nothing.
        accessibility->accessible = true;
        accessibility->frontmost = editor;
        accessibility->fields[editor] = testing::textField(1, "Hi Ana, ", Range{8, 0});
        c.arrange(*this);
        EXPECT_FALSE(capture());
    }
    // Inserting without a target sends nothing and returns the no-destination message.
    EXPECT_EQ(insert("meet Jon at noon.", std::nullopt), noDestination);
}

// Browsers build their accessible objects when first asked and fill them in later: the
// destination is read again a moment after the key press, and taken as it reads then.
TEST_F(TextInsertionTest, TheDestinationIsTakenAsItReadsOnceTheApplicationSettled) {
    struct Case {
        const char* name;
        std::function<void(InsertionFixture&)> atFirstRead;
        std::function<void(InsertionFixture&)> atSecondRead;
        bool captured;
        std::optional<std::string> outcome;
    };
    const std::vector<Case> cases = {
        {"the text arrives after the first read", [](auto& f) { f.field().text = ""; f.field().selection = Range{0, 0}; },
         [](auto& f) {
             f.field().text = "Hi Ana, ";
             f.field().selection = Range{8, 0};
         },
         true, std::nullopt},
        {"the field appears after the first read",
         [](auto& f) {
             f.accessibility->fields.clear();
             f.accessibility->withTree = {editor};
         },
         [](auto& f) { f.accessibility->fields[editor] = testing::textField(1, "Hi Ana, ", Range{8, 0}); }, true,
         std::nullopt},
        {"the field turns out to be a password entry", [](auto&) {}, [](auto& f) { f.field().secure = true; }, false,
         noDestination},
        {"another field took focus meanwhile", [](auto&) {},
         [](auto& f) { f.field().element = std::make_shared<FakeElement>(2); }, true, destinationChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->withTree.clear();
        accessibility->fields[editor] = testing::textField(1, "Hi Ana, ", Range{8, 0});
        sender->pastes.clear();
        // This runs before capture starts, so it shapes what the first read sees.
        c.atFirstRead(*this);
        auto handle = async::spawn(executor, inserter->capture());
        executor.runUntilIdle();
        // This runs after the first read has happened but before captureSettling elapses, so the
        // second read sees these changes. A field that turns secure here yields no target, and a
        // new element here makes insertion report a changed destination.
        c.atSecondRead(*this);
        executor.advance(TextInsertion::captureSettling);
        const auto target = handle.get();
        EXPECT_EQ(target.has_value(), c.captured);

        EXPECT_EQ(insert("meet Jon at noon.", target), c.outcome);
        // A paste is sent only when insertion returns no message.
        EXPECT_EQ(sender->pastes.size(), c.outcome ? 0U : 1U);
        // Two seconds lets the previous lease's one-second restore run before the next case
        // starts.
        executor.advance(async::seconds(2));
    }
}

TEST_F(TextInsertionTest, PastesThroughTheClipboardAndGivesTheUsersClipboardBack) {
    const auto target = capture();
    EXPECT_EQ(insert("meet Jon at noon.", target), std::nullopt);

    // The paste goes to the editor's process with the ordinary, non-terminal paste keys.
    EXPECT_EQ(sender->pastes, (std::vector<Paste>{{editor, false, "meet Jon at noon."}}));
    EXPECT_EQ(board->text(), "meet Jon at noon.");
    // The dictated text stays on the clipboard until one second after the insertion began, and
    // then the user's items return.
    advanceTo(insertedAt + 0.99);
    EXPECT_EQ(board->text(), "meet Jon at noon.");
    advanceTo(insertedAt + 1.0);
    EXPECT_EQ(board->items, usersClipboard());
}

TEST_F(TextInsertionTest, RefusesWhateverMovedAndLeavesTheClipboardAlone) {
    struct Case {
        const char* name;
        std::function<void(InsertionFixture&)> afterCapture;
        std::string message;
        std::string logged;  // the reason in the insertion log
        bool userEdited = false;
    };
    const std::vector<Case> cases = {
        {"accessibility was turned off", [](auto& f) { f.accessibility->accessible = false; }, noDestination,
         "Paste refused: accessibility is off."},
        {"another application is in front", [](auto& f) { f.accessibility->frontmost = otherApplication; },
         destinationChanged, "Paste refused: another application is in front."},
        {"no application is in front", [](auto& f) { f.accessibility->frontmost.reset(); }, destinationChanged,
         "Paste refused: another application is in front."},
        {"focus moved to another field", [](auto& f) { f.field().element = std::make_shared<FakeElement>(2); },
         destinationChanged, "Paste refused: focus moved to another element."},
        {"the application reports no focused field now", [](auto& f) { f.accessibility->fields.clear(); },
         destinationChanged, "Paste refused: focus moved to another element."},
        {"the caret moved",
         [](auto& f) {
             f.field().selection = Range{3, 0};
         },
         destinationChanged, "Paste refused: the caret or selection moved."},
        {"the selection grew from the caret",
         [](auto& f) {
             f.field().selection = Range{8, 2};
         },
         destinationChanged, "Paste refused: the caret or selection moved."},
        {"the selection cannot be read", [](auto& f) { f.field().selection.reset(); }, destinationChanged,
         "Paste refused: the caret or selection moved."},
        {"one character of the text changed", [](auto& f) { f.field().text = "Hi Ann, "; }, destinationChanged,
         "Paste refused: the field's text changed."},
        {"the text cannot be read", [](auto& f) { f.field().text.reset(); }, destinationChanged,
         "Paste refused: the field's text changed."},
        {"the user typed something", [](auto&) {}, destinationChanged,
         "Paste refused: the user typed or clicked after the key press.", true},
        {"the field became a password entry",
         [](auto& f) {
             f.field().secure = true;
             f.field().text.reset();
         },
         destinationChanged, "Paste refused: the field is a password field."},
        {"keys cannot be sent in this session", [](auto& f) { f.sender->allowed = false; }, couldNotSend,
         "Paste refused: keys cannot be sent in this session."},
        {"the keystroke was refused", [](auto& f) { f.sender->outcome = PasteSending::Outcome::notPossible; },
         couldNotSend, "Paste refused: the paste keys could not be sent."},
        {"the window changed right before the keystroke",
         [](auto& f) { f.sender->outcome = PasteSending::Outcome::destinationChanged; }, couldNotPrepare,
         "Paste refused: the window in front changed, or a modifier stayed held, right before the paste keys."},
        {"another application came in front before the clipboard was lent",
         [](auto& f) {
             f.accessibility->nextFrontmost = {editor, otherApplication};
         },
         couldNotPrepare, "Paste refused: another application came in front before the clipboard was lent."},
        {"the clipboard cannot be copied", [](auto& f) { f.board->unreadable = true; }, couldNotPrepare,
         "Paste refused: the clipboard could not be lent."},
        {"the clipboard cannot be taken", [](auto& f) { f.board->refusesOffer = true; }, couldNotPrepare,
         "Paste refused: the clipboard could not be lent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes and a fresh inserter for each case, so scripted failures, log lines and an
        // earlier lease cannot leak between cases.
        accessibility = std::make_shared<testing::ScriptedAccessibility>();
        board = std::make_shared<testing::ScriptedPasteboard>();
        sender = std::make_shared<ScriptedPasteSender>(board);
        log = std::make_shared<RecordingLog>();
        inserter = std::make_shared<TextInsertion>(executor, accessibility, sender, board, log);
        accessibility->frontmost = editor;
        accessibility->fields[editor] = testing::textField(1, "Hi Ana, ", Range{8, 0});
        board->items = usersClipboard();

        const auto target = capture();
        ASSERT_TRUE(target);
        // Changes are made after capture, so insertion's own re-read sees them. The message
        // follows the stage that failed. Accessibility being off gives noDestination. Keys that
        // cannot go out give couldNotSend. A clipboard failure or the sender's last-moment change
        // gives couldNotPrepare. Every other change gives destinationChanged.
        c.afterCapture(*this);
        // When userEdited is true, the key monitor reports typing; this is the only case refused
        // without any change to the destination.
        EXPECT_EQ(insert("meet Jon at noon.", target, c.userEdited), c.message);

        EXPECT_TRUE(sender->pastes.empty());
        EXPECT_EQ(log->messages(insertionLogCategory), std::vector<std::string>{c.logged}) << "one line, no text";
        EXPECT_EQ(board->items, usersClipboard()) << "the user's clipboard is back at once";
        executor.advance(async::seconds(2));
        EXPECT_TRUE(learningLog().empty()) << "no correction watch without a paste";
    }
}

TEST_F(TextInsertionTest, LooksOnceMoreRightBeforeTheKeys) {
    struct Case {
        const char* name;
        std::function<void(InsertionFixture&)> meanwhile;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"another window of the same application came forward", [](auto& f) { f.sender->window = 7002; },
         "Paste refused: the window in front changed, or a modifier stayed held, right before the paste keys."},
        {"focus moved to another field", [](auto& f) { f.field().element = std::make_shared<FakeElement>(2); },
         "Paste refused right before the keys: focus moved to another element."},
        {"the caret moved",
         [](auto& f) {
             f.field().selection = Range{2, 0};
         },
         "Paste refused right before the keys: the caret or selection moved."},
        {"the user typed", [](auto& f) { f.userTyped = true; },
         "Paste refused right before the keys: the user typed or clicked after the key press."},
        {"another application came forward", [](auto& f) { f.accessibility->frontmost = otherApplication; },
         "Paste refused right before the keys: another application is in front."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->frontmost = editor;
        accessibility->fields[editor] = testing::textField(1, "Hi Ana, ", Range{8, 0});
        // Window 7001 is recorded at capture, so switching the sender to 7002 later models another
        // window of the same application.
        sender->window = 7001;
        log = std::make_shared<RecordingLog>();
        inserter = std::make_shared<TextInsertion>(executor, accessibility, sender, board, log);
        const auto target = capture();
        ASSERT_TRUE(target);
        EXPECT_EQ(target->window, 7001U);
        // The sender's meanwhile hook makes each change during the send step, after the earlier
        // checks passed. Every case must then end in couldNotPrepare with no keys sent.
        sender->meanwhile = [&] { c.meanwhile(*this); };

        EXPECT_EQ(insert("meet Jon at noon.", target), couldNotPrepare);
        EXPECT_TRUE(sender->pastes.empty());
        EXPECT_EQ(log->messages(insertionLogCategory), std::vector<std::string>{c.logged});
        EXPECT_EQ(board->items, usersClipboard()) << "the user's clipboard is back at once";
    }
}

TEST_F(TextInsertionTest, WhatWasNotCapturedIsNotCompared) {
    struct Case {
        const char* name;
        std::function<void(InsertionFixture&)> beforeCapture;
        std::function<void(InsertionFixture&)> afterCapture;
    };
    const std::vector<Case> cases = {
        {"no selection at capture, the caret elsewhere now", [](auto& f) { f.field().selection.reset(); },
         [](auto& f) {
             f.field().selection = Range{3, 0};
         }},
        {"no text at capture, some text now", [](auto& f) { f.field().text.reset(); },
         [](auto& f) { f.field().text = "Hello"; }},
        {"no focused field at capture or now", [](auto& f) { f.accessibility->fields.clear(); }, [](auto&) {}},
    };
    // A fact missing at capture is not checked at insertion, so a caret or text that appears later
    // does not refuse the paste.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility->fields[editor] = testing::textField(1, "Hi Ana, ", Range{8, 0});
        sender->pastes.clear();
        c.beforeCapture(*this);
        const auto target = capture();
        c.afterCapture(*this);

        EXPECT_EQ(insert("meet Jon at noon.", target), std::nullopt);
        EXPECT_EQ(sender->pastes.size(), 1U);
        // One second lets the lease restore before the next case begins.
        executor.advance(async::seconds(1));
    }
}

TEST_F(TextInsertionTest, APidOnlyTargetIsPastedIntoWithoutAWatch) {
    accessibility->fields.clear();
    const auto target = capture();

    EXPECT_EQ(insert("meet Jon at noon.", target), std::nullopt);
    EXPECT_EQ(sender->pastes, (std::vector<Paste>{{editor, false, "meet Jon at noon."}}));
    // By five seconds the learning log holds only the line saying capture was unavailable, since a
    // process-only target has no text or selection to anchor.
    advanceTo(5);
    EXPECT_EQ(
        learningLog(),
        (std::vector<std::string>{"Capture unavailable: editor text/selection is missing or cannot be anchored."}));
}

TEST_F(TextInsertionTest, TheTextJoinsWhatIsBeforeTheCaretAndNothingElse) {
    struct Case {
        const char* name;
        std::string fieldText;
        Range selection;
        std::string dictated;
        std::vector<std::string> ownCapitals;
        std::string pasted;
    };
    const std::vector<Case> cases = {
        {"after a comma", "Hi Ana,", Range{7, 0}, "Thanks for the notes.", {}, " thanks for the notes."},
        {"over a selected word", "Hi Ana, see you", Range{3, 3}, "Jon", {"Jon"}, "Jon"},
        {"after a sentence", "Done.", Range{5, 0}, "Next one.", {}, " Next one."},
        {"at the start of the field", "later", Range{0, 0}, "See you", {}, "See you"},
        {"after an emoji the caret counts in UTF-16", "Yes 🎉 and", Range{10, 0}, "More", {}, " more"},
    };
    // Worked examples of the joining rule. After "Hi Ana," a space is added and the capital
    // dropped, giving " thanks for the notes.". After "Done." the capital stays. At the start of
    // the field nothing is added. Over "Ana", selected as Range{3, 3}, the preceding "Hi " already
    // ends in a space, and "Jon" keeps its capital because it is listed in ownCapitals.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the emoji case, the caret counts UTF-16 units: "Yes " is 4, the emoji is 2 and "
        // and" is 4, so 10 is the end. Since "and" ends in a letter, the paste is " more".
        accessibility->fields[editor] = testing::textField(1, c.fieldText, c.selection);
        sender->pastes.clear();
        const auto target = capture();
        EXPECT_EQ(insert(c.dictated, target, false, c.ownCapitals), std::nullopt);
        EXPECT_EQ(sender->pastes, (std::vector<Paste>{{editor, false, c.pasted}}));
        executor.advance(async::seconds(2));
    }
}

TEST_F(TextInsertionTest, ATerminalGetsTheTerminalsPasteKeys) {
    field().terminal = true;
    const auto target = capture();

    EXPECT_EQ(insert("ls -la", target), std::nullopt);
    // The true flag marks the terminal's paste keys instead of the ordinary ones.
    EXPECT_EQ(sender->pastes, (std::vector<Paste>{{editor, true, "ls -la"}}));
}

TEST_F(TextInsertionTest, AnXTerminalPastesThePrimarySelectionAndGetsBothBack) {
    const auto primary = inFrontOfAnXTerminal();

    EXPECT_EQ(insert("ls -la", capture()), std::nullopt);
    EXPECT_EQ(sender->pastes, (std::vector<Paste>{{editor, true, "ls -la"}})) << "read from PRIMARY";
    EXPECT_EQ(board->text(), "ls -la") << "offered on the clipboard too";
    // By 5.5 s both the PRIMARY selection and the clipboard hold the user's own contents again.
    advanceTo(5.5);
    EXPECT_EQ(primary->items, usersSelection());
    EXPECT_EQ(board->items, usersClipboard());

    // Without a PRIMARY selection to lend, such a terminal gets nothing and the text waits.
    inserter = std::make_shared<TextInsertion>(executor, accessibility, sender, board, log);
    sender->pastes.clear();
    // An inserter built without a PRIMARY board refuses with couldNotSend, even though the sender
    // still reports an xterm.
    EXPECT_EQ(insert("ls -la", capture()), couldNotSend);
    EXPECT_TRUE(sender->pastes.empty());
    EXPECT_EQ(board->items, usersClipboard());
}

// The program ends in the second after a paste: the lease's timer will never run.
TEST_F(TextInsertionTest, GivingTheClipboardBackEndsAPastesHoldAtOnce) {
    const auto primary = inFrontOfAnXTerminal();
    EXPECT_EQ(insert("ls -la", capture()), std::nullopt);
    ASSERT_EQ(board->text(), "ls -la");

    // giveBackClipboard returns true only while a lease still holds the clipboard. The second call
    // finds nothing left to give back and returns false.
    EXPECT_TRUE(inserter->giveBackClipboard()) << "the user's contents are offered again";
    EXPECT_EQ(board->items, usersClipboard());
    EXPECT_EQ(primary->items, usersSelection());
    EXPECT_FALSE(inserter->giveBackClipboard());
    advanceTo(insertedAt + 5);
    EXPECT_EQ(board->writes, (std::vector<std::string>{"offer ls -la", "restore 1 items"})) << "given back once";
}

TEST_F(TextInsertionTest, ASecondPasteWithinASecondGivesTheFirstLeaseBackFirst) {
    EXPECT_EQ(insert("first.", capture()), std::nullopt);
    const double first = insertedAt;
    // The second paste, 0.4 s after the first, while the first lease still holds the clipboard.
    advanceTo(first + 0.4 - std::chrono::duration<double>(TextInsertion::captureSettling).count());
    EXPECT_EQ(insert("second.", capture()), std::nullopt);
    ASSERT_NEAR(insertedAt, first + 0.4, 1e-9);

    EXPECT_EQ(sender->pastes, (std::vector<Paste>{{editor, false, "first."}, {editor, false, "second."}}));
    advanceTo(first + 1.2);
    // At 1.2 s the first lease's one-second mark has passed, yet the clipboard still shows the
    // second text.
    EXPECT_EQ(board->text(), "second.") << "the first lease's timer must not end the second lease";
    advanceTo(first + 1.4);
    // At 1.4 s, one second after the second insertion, its lease restores the user's item, not the
    // first dictation.
    EXPECT_EQ(board->items, usersClipboard()) << "the user's own clipboard comes back, not the first dictation";
    // The write order shows that the first lease was given back just before the second offer was
    // made.
    EXPECT_EQ(board->writes,
              (std::vector<std::string>{"offer first.", "restore 1 items", "offer second.", "restore 1 items"}));
}

}  // namespace
}  // namespace ovrin
