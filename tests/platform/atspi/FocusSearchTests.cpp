// The search for the focused object in an application's tree, on a tree of the test's own.
#include "platform/atspi/FocusSearch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ovrin::platform {
namespace {

// Both showing and visible are set here, the pair the tests treat as on screen; the GTK 4 cases
// below use visible alone.
constexpr std::uint64_t showing = stateBit(AccessibleState::showing) | stateBit(AccessibleState::visible);
// focused and active both include the on-screen bits, so a focused or active node is also showing
// unless a test builds its mask by hand.
constexpr std::uint64_t focused = showing | stateBit(AccessibleState::focused);
constexpr std::uint64_t active = showing | stateBit(AccessibleState::active);

// Every ref has the same fixed bus name, which lets FakeTree key its nodes by path alone.
AccessibleRef object(const std::string& path) { return {":1.7", path}; }

// Objects by path, with their states and children; counts the calls made.
class FakeTree : public AccessibleTree {
public:
    // The default of showing is only seen by a Node built without arguments; add() always passes
    // states explicitly.
    struct Node {
        std::uint64_t states = showing;
        std::vector<std::string> children;
    };

    // Assigning through nodes[path] means a second add() for the same path replaces the first
    // node.
    void add(const std::string& path, std::uint64_t states, std::vector<std::string> children = {}) {
        nodes[path] = Node{states, std::move(children)};
    }

    // Each call counts toward calls, even one that throws. hungPath is checked before the lookup,
    // so a hung path throws whether or not it has a node. An unknown path gives nullopt, which
    // stands for an unreadable object.
    std::optional<std::vector<AccessibleRef>> children(const AccessibleRef& of) override {
        ++calls;
        if (of.path == hungPath) throw ApplicationNotResponding("hung");
        const auto node = nodes.find(of.path);
        if (node == nodes.end()) return std::nullopt;
        std::vector<AccessibleRef> refs;
        for (const auto& child : node->second.children) refs.push_back(object(child));
        return refs;
    }

    // There is no hungPath check here, so a hung node's states can still be read; only listing its
    // children throws.
    std::optional<std::uint64_t> states(const AccessibleRef& of) override {
        ++calls;
        const auto node = nodes.find(of.path);
        if (node == nodes.end()) return std::nullopt;
        return node->second.states;
    }

    std::map<std::string, Node> nodes;
    // hungPath is empty by default. No test adds a node with an empty path, so nothing hangs
    // unless a test sets it.
    std::string hungPath;
    int calls = 0;
};

const AccessibleRef application = object("/root");

// /other is listed before /main and also holds an object with the focused bit, yet the expected
// result is /main/entry. The search must prefer the subtree of the window whose states carry
// active over plain child order.
TEST(FocusSearch, FindsTheFocusedObjectOfTheActiveWindow) {
    FakeTree tree;
    tree.add("/root", 0, {"/other", "/main"});
    // Another window remembers its own focus widget, but it is not the active one.
    tree.add("/other", showing, {"/other/entry"});
    tree.add("/other/entry", focused);
    tree.add("/main", active, {"/main/panel"});
    tree.add("/main/panel", showing, {"/main/label", "/main/entry"});
    tree.add("/main/label", showing);
    tree.add("/main/entry", focused);
    EXPECT_EQ(findFocused(tree, application), object("/main/entry"));
}

// Neither window has the active bit. /first yields nothing focused, so the expected /second/entry
// shows that every window is searched in turn when none is active.
TEST(FocusSearch, WithoutAnActiveWindowLooksInEveryWindow) {
    FakeTree tree;
    tree.add("/root", 0, {"/first", "/second"});
    tree.add("/first", showing, {"/first/label"});
    tree.add("/first/label", showing);
    tree.add("/second", showing, {"/second/entry"});
    tree.add("/second/entry", focused);
    EXPECT_EQ(findFocused(tree, application), object("/second/entry"));
}

// /hidden has states 0, so its stale focused entry must not be reached. /list carries
// managesDescendants and comes before /visible, yet its focused row is not returned either. Only
// /visible/entry may be found.
TEST(FocusSearch, LeavesOutHiddenSubtreesAndManagedDescendants) {
    FakeTree tree;
    tree.add("/root", 0, {"/window"});
    tree.add("/window", active, {"/hidden", "/list", "/visible"});
    tree.add("/hidden", 0, {"/hidden/entry"});
    tree.add("/hidden/entry", stateBit(AccessibleState::focused));  // stale: its page is not shown
    tree.add("/list", showing | stateBit(AccessibleState::managesDescendants), {"/list/row"});
    tree.add("/list/row", focused);
    tree.add("/visible", showing, {"/visible/entry"});
    tree.add("/visible/entry", focused);
    EXPECT_EQ(findFocused(tree, application), object("/visible/entry"));
}

// /entry has the focused bit but neither showing nor visible. The test expects it to be returned,
// so the on-screen states are not demanded of the match itself.
TEST(FocusSearch, AFocusedObjectThatDoesNotSayItIsShowingStillCounts) {
    FakeTree tree;
    tree.add("/root", 0, {"/window"});
    tree.add("/window", active, {"/entry"});
    tree.add("/entry", stateBit(AccessibleState::focused));
    EXPECT_EQ(findFocused(tree, application), object("/entry"));
}

// /box and its children carry visible without showing. The expected result shows that such a
// subtree is still entered, while /hidden (states 0) is not.
TEST(FocusSearch, FindsTheFocusInsideAWindowWhoseWidgetsAreOnlyVisibleAsInGtk4) {
    constexpr auto visible = stateBit(AccessibleState::visible);
    FakeTree tree;
    tree.add("/root", 0, {"/window"});
    tree.add("/window", active, {"/hidden", "/box"});
    tree.add("/hidden", 0, {"/hidden/entry"});
    tree.add("/hidden/entry", stateBit(AccessibleState::focused));  // not even visible: never entered
    tree.add("/box", visible, {"/box/view", "/box/password"});
    tree.add("/box/view", visible);
    tree.add("/box/password", visible | stateBit(AccessibleState::focused));
    EXPECT_EQ(findFocused(tree, application), object("/box/password"));
}

// /otherPage is only visible and comes first, /page is showing and comes second. Expecting
// /page/entry means showing subtrees are tried before visible-only ones, whatever their order
// among the children.
TEST(FocusSearch, WhatIsShowingIsSearchedBeforeWhatIsOnlyVisible) {
    constexpr auto visible = stateBit(AccessibleState::visible);
    FakeTree tree;
    tree.add("/root", 0, {"/window"});
    tree.add("/window", active, {"/otherPage", "/page"});
    tree.add("/otherPage", visible, {"/otherPage/entry"});
    tree.add("/otherPage/entry", visible | stateBit(AccessibleState::focused));  // a page not on screen
    tree.add("/page", showing, {"/page/entry"});
    tree.add("/page/entry", focused);
    EXPECT_EQ(findFocused(tree, application), object("/page/entry"));
}

// /gone has no node, so both children() and states() give nullopt for it. The search must go on to
// its sibling /entry rather than stop.
TEST(FocusSearch, ObjectsThatCannotBeReadAreSkipped) {
    FakeTree tree;
    tree.add("/root", 0, {"/window"});
    tree.add("/window", active, {"/gone", "/entry"});
    tree.add("/entry", focused);
    EXPECT_EQ(findFocused(tree, application), object("/entry"));
}

// A tree with no focused object gives nullopt, and so does a root path with no node at all.
TEST(FocusSearch, NothingFocusedIsNothing) {
    FakeTree tree;
    tree.add("/root", 0, {"/window"});
    tree.add("/window", active, {"/label"});
    tree.add("/label", showing);
    EXPECT_EQ(findFocused(tree, application), std::nullopt);
    EXPECT_EQ(findFocused(tree, object("/no-such-application")), std::nullopt);
}

// The window has 10001 children with the only focused one last, and maxChildren is set above that
// count. A budget of 300 objects therefore ends the search before /entry is reached, and the
// result is nullopt.
TEST(FocusSearch, AHugeTreeCostsAtMostTheObjectBudget) {
    FakeTree tree;
    std::vector<std::string> rows;
    for (int i = 0; i < 10000; ++i) {
        rows.push_back("/row" + std::to_string(i));
        tree.add(rows.back(), showing);
    }
    rows.push_back("/entry");
    tree.add("/entry", focused);
    tree.add("/root", 0, {"/window"});
    tree.add("/window", active, rows);
    FocusSearchLimits limits;
    limits.maxObjects = 300;
    limits.maxChildren = 20000;
    EXPECT_EQ(findFocused(tree, application, limits), std::nullopt);
    // Each object read costs at most one children() and one states() call, so 300 objects give a
    // bound of 600 calls.
    EXPECT_LE(tree.calls, 2 * limits.maxObjects);
}

// /a and /b list each other as children and nothing is focused. The search must still return, with
// nullopt.
TEST(FocusSearch, ATreeThatLoopsEnds) {
    FakeTree tree;
    tree.add("/root", 0, {"/window"});
    tree.add("/window", active, {"/a"});
    tree.add("/a", showing, {"/b"});
    tree.add("/b", showing, {"/a"});
    EXPECT_EQ(findFocused(tree, application), std::nullopt);
}

// The deadline lies a second in the past, so at most two tree calls may happen before the search
// gives up with nullopt, even though /entry is focused.
TEST(FocusSearch, APastDeadlineStopsTheSearch) {
    FakeTree tree;
    tree.add("/root", 0, {"/window"});
    tree.add("/window", active, {"/entry"});
    tree.add("/entry", focused);
    FocusSearchLimits limits;
    limits.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_EQ(findFocused(tree, application, limits), std::nullopt);
    EXPECT_LE(tree.calls, 2);
}

// children() on /panel throws. Unlike a missing node, this exception is expected to leave
// findFocused rather than be skipped.
TEST(FocusSearch, AnApplicationThatStopsAnsweringEndsTheSearch) {
    FakeTree tree;
    tree.add("/root", 0, {"/window"});
    tree.add("/window", active, {"/panel"});
    tree.add("/panel", showing, {"/entry"});
    tree.add("/entry", focused);
    tree.hungPath = "/panel";
    EXPECT_THROW(findFocused(tree, application), ApplicationNotResponding);
}

}  // namespace
}  // namespace ovrin::platform
