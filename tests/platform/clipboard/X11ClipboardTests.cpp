// The X11 clipboard against another X client (a GTK 3 program) on a desktop of the test's own:
// copying what that client owns, lending the clipboard to a paste and giving it back.
#include "ClipboardDesktop.h"

#include "core/async/Spawn.h"
#include "platform/async/QtExecutor.h"
#include "platform/clipboard/ClipboardTargets.h"
#include "platform/clipboard/X11Clipboard.h"
#include "platform/x11/XcbConnection.h"
#include "support/GtkClipboardClient.h"
#include "support/NoiseImage.h"

#include <QClipboard>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>

namespace ovrin::platform {
namespace {

using namespace std::chrono_literals;
using test::spinEventLoopUntil;
using Clock = std::chrono::steady_clock;

using test::noisePng;

const std::string text = "Gr\xc3\xbc\xc3\x9f"
                         "e, na\xc3\xafve caf\xc3\xa9 \xe2\x80\x94 42";

// What a user copied in the other program: text under three targets, an image too large to
// pass in one piece (GTK sends anything over 256 KiB incrementally) and a type of its own.
const test::Targets& usersClipboard() {
    static const test::Targets targets = {
        {"UTF8_STRING", text},
        {"text/plain;charset=utf-8", text},
        {"text/plain", text},
        {"image/png", noisePng(600)},
        {"application/x-ovrin-test",
         std::string("\0\x01\xff"
                     "binary\r\n",
                     11)},
    };
    return targets;
}

// Compared target by target: a failure names the target and sizes, not a megabyte of bytes.
void expectSameRepresentations(const Representations& actual, const Representations& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first);
        EXPECT_TRUE(actual[i].second == expected[i].second) << expected[i].first << ": " << actual[i].second.size()
                                                            << " bytes, " << expected[i].second.size() << " expected";
    }
}

class X11ClipboardOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        auto& desktop = test::ClipboardDesktop::session();
        // Nothing left on the clipboard by an earlier test; Qt's report of that comes before the
        // clipboard under test exists.
        QGuiApplication::clipboard()->clear();
        spinEventLoopUntil([] { return false; }, 100ms);
        executor_ = std::make_unique<QtExecutor>();
        clipboard_ = std::make_unique<X11Clipboard>();
        client_ = std::make_unique<test::GtkClipboardClient>(desktop.folder());
    }

    void TearDown() override {
        client_.reset();
        clipboard_.reset();
        executor_.reset();
    }

    std::optional<std::vector<PasteboardItem>> copy() {
        auto task = async::spawn(*executor_, clipboard_->copyItems());
        if (!spinEventLoopUntil([&] { return task.isDone(); }, 10s)) {
            ADD_FAILURE() << "copyItems did not finish";
            return std::nullopt;
        }
        return task.get();
    }

    std::unique_ptr<QtExecutor> executor_;
    std::unique_ptr<X11Clipboard> clipboard_;
    std::unique_ptr<test::GtkClipboardClient> client_;
};

TEST_F(X11ClipboardOnDesktop, AnEmptyClipboardCopiesAsNoItems) {
    const auto items = copy();
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
}

TEST_F(X11ClipboardOnDesktop, EveryRepresentationIsCopiedByteForByte) {
    ASSERT_TRUE(client_->offer(usersClipboard()));
    const auto started = Clock::now();
    const auto items = copy();
    const auto took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    RecordProperty("copy_ms", std::to_string(took));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_GT(usersClipboard()[3].second.size(), 1'000'000u);
    expectSameRepresentations(items->front().representations, usersClipboard());
}

TEST_F(X11ClipboardOnDesktop, ALentClipboardGoesBackToOtherProgramsAsItWas) {
    ASSERT_TRUE(client_->offer(usersClipboard()));
    const auto saved = copy();
    ASSERT_TRUE(saved);

    ASSERT_TRUE(clipboard_->offerText("dictated words"));
    const auto lent = client_->read();
    ASSERT_TRUE(lent);
    EXPECT_EQ(lent->bytesOf("UTF8_STRING"), "dictated words");
    EXPECT_EQ(lent->bytesOf("x-kde-passwordManagerHint"), "secret");
    EXPECT_FALSE(lent->bytesOf("image/png"));

    clipboard_->restoreItems(*saved);
    const auto restored = client_->read();
    ASSERT_TRUE(restored);
    std::set<std::string> copiedTargets;
    for (const auto& target : restored->targets)
        if (target != "TARGETS" && target != "MULTIPLE" && target != "TIMESTAMP" && target != "SAVE_TARGETS")
            copiedTargets.insert(target);
    // Qt adds the Latin-1 STRING and TEXT to any text it serves.
    std::set<std::string> expectedTargets{"STRING", "TEXT"};
    for (const auto& [target, bytes] : usersClipboard()) {
        expectedTargets.insert(target);
        const auto served = restored->bytesOf(target);
        EXPECT_TRUE(served == bytes) << target << ": " << (served ? served->size() : 0) << " bytes";
    }
    EXPECT_EQ(copiedTargets, expectedTargets);

    // Read back by this program, the clipboard is exactly the saved copy.
    const auto again = copy();
    ASSERT_TRUE(again);
    ASSERT_EQ(again->size(), 1u);
    expectSameRepresentations(again->front().representations, saved->front().representations);
}

TEST_F(X11ClipboardOnDesktop, ReadsOfTheOfferedTextAreCounted) {
    ASSERT_TRUE(clipboard_->offerText("first"));
    ASSERT_TRUE(clipboard_->offerText("dictated words"));
    EXPECT_EQ(clipboard_->offerReads(), 0u);
    client_->send({{"do", "text"}});
    const auto pasted = client_->waitFor("text");
    ASSERT_TRUE(pasted);
    EXPECT_EQ((*pasted)["text"], "dictated words");
    EXPECT_EQ(clipboard_->offerReads(), 1u);
}

TEST_F(X11ClipboardOnDesktop, ACopyByAnyoneAfterTheOfferChangesTheCount) {
    ASSERT_TRUE(clipboard_->offerText("dictated words"));
    const auto offered = clipboard_->changeCount();
    // Our own write and a paste of it are no change.
    client_->send({{"do", "text"}});
    ASSERT_TRUE(client_->waitFor("text"));
    spinEventLoopUntil([] { return false; }, 200ms);
    EXPECT_EQ(clipboard_->changeCount(), offered);

    ASSERT_TRUE(client_->offer({{"UTF8_STRING", "copied by the user"}}));
    EXPECT_TRUE(spinEventLoopUntil([&] { return clipboard_->changeCount() != offered; }, 5s));
    const auto items = copy();
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<PasteboardItem>{{{{"UTF8_STRING", "copied by the user"}}}}));

    // Replacing our own offer counts too.
    ASSERT_TRUE(clipboard_->offerText("dictated words"));
    const auto offeredAgain = clipboard_->changeCount();
    clipboard_->replaceWithText("the result, copied");
    EXPECT_NE(clipboard_->changeCount(), offeredAgain);
    const auto replaced = client_->read();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->bytesOf("UTF8_STRING"), "the result, copied");
    EXPECT_FALSE(replaced->bytesOf("x-kde-passwordManagerHint"));
}

// The user copies a few milliseconds before a lease gives the clipboard back: Qt has not read the
// event that tells it yet, and the restore must not write over the copy. The copy is made here
// by a client of the test's own, with no turn of the event loop before the question.
TEST_F(X11ClipboardOnDesktop, ACopyQtHasNotHeardOfYetChangesTheCount) {
    ASSERT_TRUE(clipboard_->offerText("dictated words"));
    spinEventLoopUntil([] { return false; }, 200ms);
    const auto offered = clipboard_->changeCount();
    ASSERT_EQ(clipboard_->changeCount(), offered) << "our own offer is no change";

    const auto other = connectToX();
    ASSERT_TRUE(other);
    const xcb_window_t window = xcb_generate_id(other->get());
    xcb_create_window(other->get(), XCB_COPY_FROM_PARENT, window, other->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(other->get(), window, internAtom(other->get(), "CLIPBOARD"), XCB_CURRENT_TIME);
    XcbReply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(other->get(), xcb_get_input_focus(other->get()), nullptr));
    EXPECT_NE(clipboard_->changeCount(), offered);
}

TEST_F(X11ClipboardOnDesktop, AnOwnerThatNeverAnswersIsNoCopyAndTheMainThreadRunsOn) {
    ASSERT_TRUE(client_->offer(usersClipboard()));
    client_->freeze();
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
    ticking.start(10ms);

    const auto started = Clock::now();
    const auto items = copy();
    const auto took = Clock::now() - started;
    EXPECT_FALSE(items);
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 5s);
    // About a hundred ticks in a second; a blocked main thread would give none.
    EXPECT_GT(ticks, 30);
    client_->resume();
}

}  // namespace
}  // namespace ovrin::platform
