// The include order of the source tree: each folder of src/core uses only the folders that
// docs/architecture.md ranks below it, core uses nothing outside itself, and platform uses
// neither the program nor the server.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The root of the source tree, taken from the `OVRIN_SOURCE_DIR` definition; both `docs/` and
// `src/` are read under it.
const fs::path sourceRoot = OVRIN_SOURCE_DIR;

using Ranks = std::map<std::string, int>;

// One `#include "…"` of one file.
struct Include {
    std::string file;  // relative to src/
    // Taken as written between the quotes and compared as a path relative to `src/`.
    std::string target;
};

// The table of docs/architecture.md whose rows read `| rank | `folder` | … |`.
Ranks documentedRanks(std::istream& document) {
    // Group 1 is the rank and group 2 the lower-case folder in backticks; header and separator
    // rows don't match and are skipped. `| 2 | `log` | …` gives `ranks["log"] = 2`, and a folder
    // listed twice keeps its last rank.
    static const std::regex row(R"(^\|\s*(\d+)\s*\|\s*`([a-z]+)`\s*\|)");
    Ranks ranks;
    std::string line;
    std::smatch match;
    while (std::getline(document, line))
        if (std::regex_search(line, match, row)) ranks[match[2]] = std::stoi(match[1]);
    return ranks;
}

std::vector<Include> includesOf(const std::string& file, std::istream& text) {
    // Only quoted includes count; angle-bracket includes of libraries are ignored. A line
    // commented out with `//` fails the `^\s*#` anchor.
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<Include> found;
    std::string line;
    std::smatch match;
    while (std::getline(text, line))
        if (std::regex_search(line, match, include)) found.push_back({file, match[1]});
    return found;
}

// `skip` is how many slashes to step past first. For "core/text/A.cpp", `skip` 0 gives "core" and
// 1 gives "text"; with no slash left, `find` returns npos and `substr` takes the rest of the
// string, so "main.cpp" gives "main.cpp".
std::string firstFolder(const std::string& path, std::size_t skip = 0) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < skip; ++i) start = path.find('/', start) + 1;
    return path.substr(start, path.find('/', start) - start);
}

// Every include that the order forbids, as "file: includes target (why)".
std::vector<std::string> violations(const std::vector<Include>& includes, const Ranks& ranks) {
    std::vector<std::string> found;
    auto report = [&](const Include& include, const std::string& why) {
        found.push_back(include.file + ": includes " + include.target + " (" + why + ")");
    };
    for (const auto& include : includes) {
        const auto layer = firstFolder(include.file);
        const auto targetLayer = firstFolder(include.target);
        // The only rule for platform; app and server files are not checked here.
        if (layer == "platform" && (targetLayer == "app" || targetLayer == "server")) {
            report(include, "platform uses neither the program nor the server");
        } else if (layer == "core") {
            if (targetLayer != "core") {
                report(include, "core uses nothing outside itself");
                // A target outside core is reported once, and the rank check is skipped.
                continue;
            }
            // The folder under core, such as "text" for "core/text/A.cpp".
            const auto folder = firstFolder(include.file, 1);
            const auto used = firstFolder(include.target, 1);
            const auto rank = ranks.find(folder);
            const auto usedRank = ranks.find(used);
            if (rank == ranks.end()) report(include, "core/" + folder + " has no rank in the documented order");
            else if (usedRank == ranks.end()) report(include, "core/" + used + " has no rank in the documented order");
            else if (used != folder && usedRank->second >= rank->second)
                report(include, "core/" + used + " is not below core/" + folder);
        }
    }
    return found;
}

// Used in failure messages so that every violation shows on its own line; it is empty when there
// are none.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

TEST(LayerOrder, TheCheckerReportsWhatTheOrderForbids) {
    // Traced through: text (3) may use async (1), but common (0) using async (1) goes upwards and
    // is reported.
    const Ranks ranks{{"common", 0}, {"async", 1}, {"log", 2}, {"settings", 2}, {"text", 3}, {"dictation", 10}};
    const std::vector<Include> allowed{
        {"core/text/A.cpp", "core/text/B.h"},        {"core/text/A.cpp", "core/async/Task.h"},
        {"core/dictation/M.h", "core/text/B.h"},     {"core/common/F.h", "core/common/G.h"},
        {"platform/pulse/P.cpp", "core/speech/S.h"}, {"app/main.cpp", "platform/x/Y.h"},
        {"server/main.cpp", "core/vocabulary/V.h"},
    };
    // Platform using core, app using platform and server using core meet no rule, so this list
    // yields nothing.
    EXPECT_EQ(joined(violations(allowed, ranks)), "");

    const std::vector<Include> forbidden{
        {"core/text/A.cpp", "core/dictation/M.h"},  // upwards
        {"core/log/L.h", "core/settings/S.h"},      // sideways, same rank
        {"core/common/F.h", "core/async/Task.h"},   // the leaf uses nothing
        {"core/async/T.h", "platform/x/Y.h"},       // out of core
        {"core/newfolder/N.h", "core/common/F.h"},  // a folder nobody placed
        {"platform/x/Y.cpp", "app/Window.h"},
    };
    // Each forbidden include breaks exactly one rule, so there is one report per entry.
    EXPECT_EQ(violations(forbidden, ranks).size(), forbidden.size()) << joined(violations(forbidden, ranks));
}

TEST(LayerOrder, TheSourceTreeFollowsTheDocumentedOrder) {
    std::ifstream document(sourceRoot / "docs/architecture.md");
    ASSERT_TRUE(document) << "cannot read docs/architecture.md";
    const auto ranks = documentedRanks(document);

    // A folder of core that the document does not rank is a layer nobody decided on.
    for (const auto& entry : fs::directory_iterator(sourceRoot / "src/core")) {
        // Only directories are layers; files directly in `src/core` are skipped.
        if (!entry.is_directory()) continue;
        const auto folder = entry.path().filename().string();
        EXPECT_TRUE(ranks.contains(folder)) << "src/core/" << folder << " is missing from docs/architecture.md";
    }

    std::vector<Include> includes;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot / "src")) {
        const auto extension = entry.path().extension();
        // Anything other than a regular `.h` or `.cpp` file is skipped.
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        std::ifstream text(entry.path());
        // `generic_string` gives forward slashes, which `firstFolder` splits on.
        const auto relative = fs::relative(entry.path(), sourceRoot / "src").generic_string();
        auto found = includesOf(relative, text);
        includes.insert(includes.end(), found.begin(), found.end());
    }
    // A wrong root would yield no includes and pass without checking anything.
    ASSERT_GT(includes.size(), 100u) << "the tree was not read";
    EXPECT_EQ(joined(violations(includes, ranks)), "");
}

}  // namespace
