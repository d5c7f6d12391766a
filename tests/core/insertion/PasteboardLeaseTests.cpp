/*
 * Tests the pasteboard lease, which puts dictated text on the clipboard and later puts back the
 * user's earlier items, and the timed restore that runs after a paste. The fake pasteboard records
 * each write as a string, counts changes and reads, and can be scripted to fail fetching, refuse
 * the offer, or simulate another program copying. A lease is made by spawning its async creation
 * on the manual executor and running it to idle. Time moves only when a test advances the
 * executor.
 */
#include "core/insertion/LeaseRestore.h"
#include "core/insertion/PasteboardLease.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"

#include "InsertionFakes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ovrin {
namespace {

using async::seconds;
using testing::ScriptedPasteboard;

// What the user had copied: two items, one with several representations, binary bytes included.
const std::vector<PasteboardItem> usersClipboard = {
    PasteboardItem{{{"text/html", "<b>Lunch</b> at noon"},
                    {"text/plain", "Lunch at noon"},
                    {"image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}}},
    PasteboardItem{{{"application/x-ovrin-test", std::string("\0\xff\x01", 3)}}},
};

class PasteboardLeaseTest : public ::testing::Test {
protected:
    // Runs the creation to completion before reading its result. A lease that could not be made
    // comes back as null, as the refusal cases expect.
    std::shared_ptr<PasteboardLease> lend(const std::string& text) {
        auto handle = async::spawn(executor, PasteboardLease::create(text, board));
        executor.runUntilIdle();
        return handle.get();
    }
    // Ten seconds passes every timer these tests rely on, so no restore task is left suspended.
    void TearDown() override { executor.advance(seconds(10)); }

    async::ManualExecutor executor;
    std::shared_ptr<ScriptedPasteboard> board = std::make_shared<ScriptedPasteboard>();
};

TEST_F(PasteboardLeaseTest, OffersTheTextAndGivesBackEveryItemInItsOwnOrderAndBytes) {
    board->items = usersClipboard;

    const auto lease = lend("meet John at noon.");
    ASSERT_TRUE(lease);
    // While lent, the clipboard holds exactly one item with a single plain-text representation and
    // none of the user's items.
    ASSERT_EQ(board->items.size(), 1U);
    EXPECT_EQ(
        board->items.front().representations,
        (std::vector<std::pair<std::string, std::string>>{{ScriptedPasteboard::plainText, "meet John at noon."}}));

    lease->restore();
    EXPECT_EQ(board->items, usersClipboard);
    // Only two writes happen: the offer, and one restore of both items. The equality on items
    // checks that their order and binary bytes come back unchanged.
    EXPECT_EQ(board->writes, (std::vector<std::string>{"offer meet John at noon.", "restore 2 items"}));
}

TEST_F(PasteboardLeaseTest, AnEmptyClipboardIsLentAndLeftEmpty) {
    // With nothing copied, the snapshot has zero items, so restoring writes an empty clipboard.
    const auto lease = lend("hello");
    ASSERT_TRUE(lease);
    EXPECT_EQ(board->text(), "hello");

    lease->restore();
    EXPECT_TRUE(board->items.empty()) << "the dictated text must not stay behind";
}

TEST_F(PasteboardLeaseTest, RefusesWithoutLosingTheUsersClipboard) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPasteboard&)> arrange;
        std::vector<PasteboardItem> clipboardAfter;
        std::vector<std::string> writes;
    };
    const std::vector<PasteboardItem> otherCopy = {PasteboardItem{{{"text/plain", "copied meanwhile"}}}};
    // In the first two cases the lease fails before it offers anything, so no write happens. In
    // the third, the offer fails after the snapshot was taken, so the user's two items are written
    // back once. In the second case the other program's copy is left in place.
    const std::vector<Case> cases = {
        {"a representation cannot be fetched", [](ScriptedPasteboard& b) { b.unreadable = true; }, usersClipboard, {}},
        {"another program copies while the items are fetched",
         [](ScriptedPasteboard& b) { b.duringCopy = [&b] { b.copiedElsewhere("copied meanwhile"); }; },
         otherCopy,
         {}},
        {"the clipboard cannot be taken",
         [](ScriptedPasteboard& b) { b.refusesOffer = true; },
         usersClipboard,
         {"restore 2 items"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh board, because the scripted failures and recorded writes would
        // otherwise carry over into the next case.
        board = std::make_shared<ScriptedPasteboard>();
        board->items = usersClipboard;
        c.arrange(*board);

        EXPECT_EQ(lend("dictated"), nullptr);
        EXPECT_EQ(board->items, c.clipboardAfter);
        EXPECT_EQ(board->writes, c.writes);
    }
}

TEST_F(PasteboardLeaseTest, ACopyMadeDuringTheLeaseWins) {
    board->items = usersClipboard;
    const auto lease = lend("dictated");
    // A copy by another program during the lease is kept. The restore writes nothing, yet the
    // lease still reports itself restored.
    board->copiedElsewhere("the user's new copy");

    lease->restore();
    EXPECT_EQ(board->text(), "the user's new copy");
    EXPECT_TRUE(lease->restored());
    EXPECT_EQ(board->writes, (std::vector<std::string>{"offer dictated"}));
}

TEST_F(PasteboardLeaseTest, RestoresOnlyOnce) {
    board->items = usersClipboard;
    const auto lease = lend("dictated");
    const auto counterAfterLease = board->changes;
    lease->restore();
    // Something else is on the clipboard, and by chance the counter reads as the lease left it.
    board->items = {PasteboardItem{{{"text/plain", "later"}}}};
    // Putting the counter back to its post-lease value makes the clipboard look untouched since
    // the lease. Only the lease's own once-only state then stops the second restore from
    // overwriting "later".
    board->changes = counterAfterLease;

    lease->restore();
    EXPECT_EQ(board->text(), "later");
}

// The lease of a paste sent at t = 0, given back by its own timer.
class LeaseRestoreTest : public PasteboardLeaseTest {
protected:
    void SetUp() override {
        board->items = usersClipboard;
        lease = lend("dictated");
        ASSERT_TRUE(lease);
        restoring = async::spawn(executor, restoreAfterPaste(lease));
        // Lets restoreAfterPaste start and reach its first wait, so the tests begin with the
        // restore pending.
        executor.runUntilIdle();
    }
    void advanceTo(double at) { executor.advance(seconds(at) - executor.now().time_since_epoch()); }
    // True only when the board holds exactly the user's two items again.
    bool givenBack() const { return board->items == usersClipboard; }

    std::shared_ptr<PasteboardLease> lease;
    async::TaskHandle<> restoring;
};

TEST_F(LeaseRestoreTest, WaitsOneSecondEvenWhenTheTextWasFetchedAtOnce) {
    // One read means the destination has already fetched the text, yet the restore still holds
    // until the one-second mark.
    board->reads = 1;
    advanceTo(0.999);
    EXPECT_FALSE(lease->restored());
    EXPECT_EQ(board->text(), "dictated");

    advanceTo(1.0);
    EXPECT_TRUE(givenBack());
    EXPECT_TRUE(restoring.isDone());
}

TEST_F(LeaseRestoreTest, WaitsForASlowDestinationToFetchTheText) {
    // Without any read, the restore keeps waiting past the one-second mark.
    advanceTo(2.32);
    EXPECT_FALSE(lease->restored()) << "nobody has fetched the dictated text yet";

    board->reads = 1;
    // Once a read is seen, the test allows 0.05 s for the restore to notice it and give the
    // clipboard back.
    advanceTo(2.32 + 0.05);
    EXPECT_TRUE(givenBack());
}

TEST_F(LeaseRestoreTest, GivesUpWaitingFiveSecondsAfterThePaste) {
    // With no read at all the wait is capped: nothing has happened at 4.999 s, and at 5.0 s the
    // clipboard is back and the task has finished.
    advanceTo(4.999);
    EXPECT_FALSE(lease->restored());

    advanceTo(5.0);
    EXPECT_TRUE(givenBack());
    EXPECT_TRUE(restoring.isDone());
}

TEST_F(LeaseRestoreTest, StopsWaitingWhenSomeoneElseTakesTheClipboard) {
    advanceTo(1.5);
    // A copy by another program ends the wait within 0.05 s, and the restore leaves that copy on
    // the clipboard.
    board->copiedElsewhere("the user's new copy");
    advanceTo(1.55);

    EXPECT_TRUE(lease->restored());
    EXPECT_EQ(board->text(), "the user's new copy");
}

TEST_F(LeaseRestoreTest, RestoresAtOnceWhenCancelled) {
    advanceTo(0.4);
    // Cancelling at 0.4 s, before any timer fires, still puts the user's clipboard back at once
    // rather than dropping the lease.
    restoring.cancel();
    executor.runUntilIdle();

    EXPECT_TRUE(givenBack());
}

}  // namespace
}  // namespace ovrin
