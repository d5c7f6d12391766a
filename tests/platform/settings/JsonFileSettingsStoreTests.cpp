/*
 * Tests for JsonFileSettingsStore, the settings store kept as one JSON object in a file. The
 * fixture gives each test a fresh temporary directory and a settings path inside a subdirectory
 * that does not exist yet, so the first write must create it. Tests that need a lowered privilege,
 * a file size limit or a possible endless wait run the store in a child process through
 * exitCodeInChild and report the first failed check as a small exit code. FailedWriteTest first
 * writes a known file, then checks that a failed write leaves both the bytes and the directory
 * listing as they were.
 */
#include "platform/settings/JsonFileSettingsStore.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TemporaryDirectory.h"

namespace ovrin::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::entriesOf;
using test::exitCodeInChild;
using test::permissionsOf;
using test::readFile;
using test::writeFile;

// fileAsJson uses json::parse, which throws on text that is not JSON, so a torn or non-JSON file
// fails the test that calls it rather than comparing unequal.
class JsonFileSettingsStoreTest : public ::testing::Test {
protected:
    json fileAsJson() const { return json::parse(readFile(file_)); }

    test::TemporaryDirectory directory_;
    fs::path file_ = directory_.path() / "ovrin" / "settings.json";
};

// A null pointer stands for an unset environment variable, and an empty expected path means the
// store finds no usable location.
struct PathCase {
    const char* name;
    const char* xdgConfigHome;
    const char* home;
    fs::path expected;
};

// An empty or relative XDG value is ignored in favour of .config under home. With no usable XDG
// value, a missing or relative home gives the empty path.
TEST(JsonFileSettingsStorePath, FollowsTheXdgRules) {
    const PathCase cases[] = {
        {"xdgWins", "/xdg", "/home/ana", "/xdg/ovrin/settings.json"},
        {"xdgUnset", nullptr, "/home/ana", "/home/ana/.config/ovrin/settings.json"},
        {"xdgEmpty", "", "/home/ana", "/home/ana/.config/ovrin/settings.json"},
        {"xdgRelativeIsInvalid", "config", "/home/ana", "/home/ana/.config/ovrin/settings.json"},
        {"nothingUsable", nullptr, nullptr, {}},
        {"relativeHomeIsNotUsed", nullptr, "ana", {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(JsonFileSettingsStore::pathFor(row.xdgConfigHome, row.home), row.expected);
    }
}

// The second store exists before the file does, yet it sees the first one's write, so a store must
// read the file on each access rather than once when it is made. Each write also has to merge into
// what is on disk, or the second store's write would drop the first one's key.
TEST_F(JsonFileSettingsStoreTest, StoresSeeEachOthersWritesAndKeepEachOthersKeys) {
    JsonFileSettingsStore first(file_);
    JsonFileSettingsStore second(file_);  // made before anything was written

    ASSERT_TRUE(first.setText("shortcut", "rightOption"));
    EXPECT_EQ(second.text("shortcut"), "rightOption");
    ASSERT_TRUE(second.setBoolean("localCleanupEnabled", false));
    EXPECT_EQ(first.boolean("localCleanupEnabled"), false);
    EXPECT_EQ(first.text("shortcut"), "rightOption") << "the second store's write kept the first one's key";

    ASSERT_TRUE(first.remove("shortcut"));
    EXPECT_EQ(JsonFileSettingsStore(file_).text("shortcut"), std::nullopt);
    EXPECT_EQ(JsonFileSettingsStore(file_).boolean("localCleanupEnabled"), false);
}

// Booleans and strings are stored as plain JSON values, and data as an object whose single "data"
// member holds base64 text. The file is then rewritten from outside, and the same store object
// returns the new values.
TEST_F(JsonFileSettingsStoreTest, WritesTypedJsonAndReadsTheSameFormat) {
    JsonFileSettingsStore store(file_);
    const std::string vocabulary = R"({"terms":["Ovrin"],"revision":3})";
    ASSERT_TRUE(store.setBoolean("localCleanupEnabled", true));
    ASSERT_TRUE(store.setText("shortcut", "fn"));
    ASSERT_TRUE(store.setData("onDeviceVocabulary.v1", SettingsStore::Data(vocabulary.begin(), vocabulary.end())));

    EXPECT_EQ(fileAsJson(), json::parse(R"({
        "localCleanupEnabled": true,
        "shortcut": "fn",
        "onDeviceVocabulary.v1": {"data": "eyJ0ZXJtcyI6WyJPdnJpbiJdLCJyZXZpc2lvbiI6M30="}
    })"));

    // As another program (or an older version) would leave it.
    writeFile(file_, R"({"onDeviceVocabulary.v1": {"data": "eyJ0ZXJtcyI6W119"}, "localCleanupEnabled": false})");
    const std::string expected = R"({"terms":[]})";
    EXPECT_EQ(store.data("onDeviceVocabulary.v1"), SettingsStore::Data(expected.begin(), expected.end()));
    EXPECT_EQ(store.boolean("localCleanupEnabled"), false);
}

// Each value is the last `length` bytes of the run 0..255, so length 256 holds every byte value
// and length 0 checks that an empty value reads back as empty rather than as missing.
TEST_F(JsonFileSettingsStoreTest, DataOfEveryLengthAndByteSurvivesTheFile) {
    JsonFileSettingsStore store(file_);
    SettingsStore::Data everyByte;
    for (int byte = 0; byte < 256; ++byte) everyByte.push_back(static_cast<std::uint8_t>(byte));
    // Lengths 0 to 5 take each of the three padding forms of the encoding at least once.
    for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 256u}) {
        SCOPED_TRACE(length);
        const SettingsStore::Data value(everyByte.end() - static_cast<std::ptrdiff_t>(length), everyByte.end());
        ASSERT_TRUE(store.setData("blob", value));
        EXPECT_EQ(JsonFileSettingsStore(file_).data("blob"), value);
    }
}

// `text` is what text() must return for the value; only a bare JSON string gives one.
struct MalformedValue {
    const char* name;
    const char* json;
    std::optional<std::string> text;
};

// Data decoding is strict: an object with exactly one "data" member holding padded,
// standard-alphabet base64 with no whitespace or stray bits. Anything else reads as nothing from
// every getter without counting as a broken file.
TEST_F(JsonFileSettingsStoreTest, ValuesOfNoKnownShapeReadAsNothingAndAreKept) {
    const MalformedValue cases[] = {
        {"number", "1", {}},
        {"null", "null", {}},
        {"array", "[true]", {}},
        {"emptyObject", "{}", {}},
        {"dataNotText", R"({"data": 5})", {}},
        {"dataWithoutPadding", R"({"data": "QQ"})", {}},
        {"dataWithWhitespace", R"({"data": "QUJD\nRA=="})", {}},
        {"dataUrlSafeAlphabet", R"({"data": "-_-_"})", {}},
        {"dataWithStrayBits", R"({"data": "QR=="})", {}},
        {"dataPaddingInside", R"({"data": "QQ==QQ=="})", {}},
        {"dataWithAnotherMember", R"({"data": "QQ==", "type": "bytes"})", {}},
        {"base64AsPlainText", R"("QQ==")", "QQ=="},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The odd value sits beside a "keep" member, so the later checks show that a rewrite
        // preserves both the unknown value and its neighbours.
        writeFile(file_, std::string(R"({"keep": true, "odd": )") + row.json + "}");
        JsonFileSettingsStore store(file_);
        EXPECT_EQ(store.boolean("odd"), std::nullopt);
        EXPECT_EQ(store.text("odd"), row.text);
        EXPECT_EQ(store.data("odd"), std::nullopt);
        EXPECT_EQ(store.lastProblem(), "") << "a value of an unknown shape is not a broken file";

        ASSERT_TRUE(store.setText("shortcut", "fn"));
        EXPECT_EQ(fileAsJson()["odd"], json::parse(row.json)) << "kept for whoever wrote it";
        EXPECT_EQ(store.boolean("keep"), true);
    }
}

struct CorruptFile {
    const char* name;
    std::string contents;
};

// Covers bytes that are not JSON, an empty file, a top-level value that is not an object, a
// truncated object, invalid UTF-8 and trailing text. Reading reports a problem but leaves the file
// alone. The first write moves the old contents to settings.json.corrupt, writes a file holding
// only the new key, and clears lastProblem.
TEST_F(JsonFileSettingsStoreTest, CorruptFileReadsAsEmptyAndIsSetAsideByTheNextWrite) {
    const CorruptFile cases[] = {
        {"garbageBytes", std::string("\x00\xff\xfe garbage \x01", 14)},
        {"emptyFile", ""},
        {"array", R"([{"shortcut": "rightOption"}])"},
        {"plainText", R"("rightOption")"},
        {"truncatedObject", R"({"shortcut": "rightOpt)"},
        {"invalidUtf8InText", "{\"shortcut\": \"\xc3\x28\"}"},
        {"trailingGarbage", R"({"shortcut": "rightOption"} x)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // `+=` appends to the file name, giving settings.json.corrupt. Removing the previous row's
        // copy makes the check below compare this row's contents.
        fs::remove(fs::path(file_) += ".corrupt");
        writeFile(file_, row.contents);
        JsonFileSettingsStore store(file_);

        EXPECT_EQ(store.text("shortcut"), std::nullopt);
        EXPECT_EQ(store.boolean("localCleanupEnabled"), std::nullopt);
        EXPECT_NE(store.lastProblem(), "");
        EXPECT_EQ(readFile(file_), row.contents) << "reading never changes the file";

        ASSERT_TRUE(store.setBoolean("localCleanupEnabled", false)) << store.lastProblem();
        EXPECT_EQ(fileAsJson(), json::parse(R"({"localCleanupEnabled": false})"));
        EXPECT_EQ(readFile(fs::path(file_) += ".corrupt"), row.contents);
        EXPECT_EQ(JsonFileSettingsStore(file_).boolean("localCleanupEnabled"), false);
        EXPECT_EQ(store.lastProblem(), "");
    }
}

// With the umask at 0, the expected 0700 and 0600 can only come from modes the store sets itself.
// The umask is restored before any ASSERT, which would otherwise return early and leave it at 0.
TEST_F(JsonFileSettingsStoreTest, CreatesMissingDirectoriesPrivateAndTheFileForTheOwnerOnly) {
    const fs::path deep = directory_.path() / "config" / "ovrin" / "settings.json";
    const mode_t previousMask = ::umask(0);  // what we create must not depend on a lax umask
    const bool stored = JsonFileSettingsStore(deep).setText("shortcut", "fn");
    ::umask(previousMask);

    ASSERT_TRUE(stored);
    // Both directories the store had to create are checked, not only the innermost one.
    EXPECT_EQ(permissionsOf(directory_.path() / "config"), 0700u);
    EXPECT_EQ(permissionsOf(directory_.path() / "config" / "ovrin"), 0700u);
    EXPECT_EQ(permissionsOf(deep), 0600u);

    // A file someone made readable to all becomes private again on the next write.
    ::chmod(deep.c_str(), 0644);
    ASSERT_TRUE(JsonFileSettingsStore(deep).setText("shortcut", "rightOption"));
    EXPECT_EQ(permissionsOf(deep), 0600u);
}

// The listing of the temporary directory is empty, so removing a key from absent settings creates
// neither the file nor its directory.
TEST_F(JsonFileSettingsStoreTest, RemovingFromNoSettingsCreatesNothing) {
    EXPECT_TRUE(JsonFileSettingsStore(file_).remove("shortcut"));
    EXPECT_TRUE(entriesOf(directory_.path()).empty());
}

// The leftover temporary file must be ignored both when reading and when writing, so the new file
// merges only the real file's key.
TEST_F(JsonFileSettingsStoreTest, TemporaryFileLeftByACrashChangesNothing) {
    const std::string before = R"({"shortcut": "fn"})";
    writeFile(file_, before);
    // A process that died between writing and renaming leaves this beside the target.
    writeFile(file_.parent_path() / "settings.json.tmp-Xy12ab", R"({"shortcut": "rightOp)");

    JsonFileSettingsStore store(file_);
    EXPECT_EQ(store.text("shortcut"), "fn");
    EXPECT_EQ(store.lastProblem(), "");
    ASSERT_TRUE(store.setBoolean("localCleanupEnabled", true));
    EXPECT_EQ(fileAsJson(), json::parse(R"({"shortcut": "fn", "localCleanupEnabled": true})"));
}

// A write that cannot finish must leave the old file exactly as it was and no debris beside it.
class FailedWriteTest : public JsonFileSettingsStoreTest {
protected:
    // Records the file's bytes and the folder's entries after one successful write, for
    // expectOldFileWhole to compare against.
    void SetUp() override {
        ASSERT_TRUE(JsonFileSettingsStore(file_).setText("shortcut", "fn"));
        before_ = readFile(file_);
        entriesBefore_ = entriesOf(file_.parent_path());
    }

    void expectOldFileWhole() {
        EXPECT_EQ(readFile(file_), before_);
        EXPECT_EQ(entriesOf(file_.parent_path()), entriesBefore_);
        EXPECT_EQ(JsonFileSettingsStore(file_).text("shortcut"), "fn");
    }

    // Exit codes of the child processes below.
    static constexpr int ok = 0, wroteAnyway = 1, noProblemReported = 2, oldValueUnreadable = 3,
                         cannotDropPrivileges = 4, directoryStillWritable = 77;

    std::string before_;
    std::set<std::string> entriesBefore_;
};

// The folder becomes 0500 so nothing can be created or renamed inside it. For root, the top
// directory gets 0711 so the child can still pass through it, and the folder and file are given to
// the id the child later switches to. Supplementary groups and the gid are dropped before the uid,
// since after setuid the process could no longer change them.
TEST_F(FailedWriteTest, ReadOnlyDirectory) {
    const fs::path folder = file_.parent_path();
    const bool root = ::geteuid() == 0;
    if (root) {
        // Root writes anywhere, so the child becomes an ordinary user who owns the settings.
        ASSERT_EQ(::chmod(directory_.path().c_str(), 0711), 0);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);

    const int result = exitCodeInChild([&] {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return cannotDropPrivileges;
        }
        // If the folder is still writable, the write could succeed for reasons unrelated to the
        // store, so the test is skipped rather than failed.
        if (::access(folder.c_str(), W_OK) == 0) return directoryStillWritable;
        JsonFileSettingsStore store(file_);
        if (store.setText("shortcut", "rightOption")) return wroteAnyway;
        if (store.lastProblem().empty()) return noProblemReported;
        if (store.text("shortcut") != "fn") return oldValueUnreadable;
        return ok;
    });
    if (result == directoryStillWritable) GTEST_SKIP() << "this sandbox ignores directory permissions";
    EXPECT_EQ(result, ok);
    ::chmod(folder.c_str(), 0700);
    // expectOldFileWhole only reads the folder. Write access was given back just above because
    // removing a directory's entries needs write permission on it.
    expectOldFileWhole();
}

// Ignoring SIGXFSZ makes a write past the limit return an error instead of killing the child. A
// 4096-character value cannot fit in 64 bytes, while the file from SetUp is smaller than that. The
// limit is set only inside the child.
TEST_F(FailedWriteTest, DiskFullPartWayThroughTheNewFile) {
    const int result = exitCodeInChild([&] {
        // The file size limit fails a write part way, as a full disk does.
        ::signal(SIGXFSZ, SIG_IGN);
        // Reading the current limits first keeps the hard limit unchanged; only the soft limit is
        // lowered.
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        JsonFileSettingsStore store(file_);
        if (store.setText("shortcut", std::string(4096, 'x'))) return wroteAnyway;
        if (store.lastProblem().empty()) return noProblemReported;
        return ok;
    });
    EXPECT_EQ(result, ok);
    expectOldFileWhole();
}

// `make` creates something that is not a regular file at the given settings path.
struct NotAFile {
    const char* name;
    std::function<void(const fs::path&)> make;
};

TEST_F(FailedWriteTest, SettingsPathIsNotAFile) {
    const NotAFile cases[] = {
        {"directory", [](const fs::path& path) { fs::create_directory(path); }},
        // Nothing writes to it: opening it the ordinary way would wait for a writer forever.
        {"namedPipe", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }},
        {"linkToNamedPipe",
         [](const fs::path& path) {
             ::mkfifo((path.parent_path() / "elsewhere").c_str(), 0600);
             // The relative target resolves beside the link, pointing at the pipe created in the
             // same folder.
             fs::create_symlink("elsewhere", path);
         }},
        {"socket",
         [](const fs::path& path) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The address was zeroed and at most size - 1 bytes are copied, so sun_path always
             // keeps a terminating zero; a longer path would be cut short.
             path.string().copy(address.sun_path, sizeof address.sun_path - 1);
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
             ::close(fd);
         }},
    };
    // Exit codes of the child below.
    constexpr int readSomething = 1, noReadProblem = 2, wroteAnyway = 3, noWriteProblem = 4;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears the previous row's entry, since none of these makers can replace an existing
        // entry at the path.
        fs::remove_all(file_.parent_path());
        fs::create_directories(file_.parent_path());
        row.make(file_);
        const auto entries = entriesOf(file_.parent_path());
        const auto type = fs::status(file_).type();
        ASSERT_NE(type, fs::file_type::regular);

        // Something we cannot read reads as nothing, at once, and is never replaced by a file
        // holding only the one new key. In a child, so that a read that waits ends in the alarm.
        const int result = exitCodeInChild([&] {
            ::alarm(30);
            JsonFileSettingsStore store(file_);
            if (store.text("shortcut")) return readSomething;
            if (store.lastProblem().empty()) return noReadProblem;
            if (store.setText("shortcut", "rightOption")) return wroteAnyway;
            if (store.lastProblem().empty()) return noWriteProblem;
            return ok;
        });
        EXPECT_EQ(result, ok) << "-1: the store waited until the alarm";
        // The type and the listing are unchanged, so the store left behind no .corrupt copy,
        // temporary file or replacement file.
        EXPECT_EQ(fs::status(file_).type(), type);
        EXPECT_EQ(entriesOf(file_.parent_path()), entries);
    }
}

// The link target is relative to the link's folder. The write goes through the link into the real
// file, and no temporary or other file is left beside the link.
TEST_F(JsonFileSettingsStoreTest, SymbolicLinkToTheSettingsStaysALink) {
    const fs::path real = directory_.path() / "dotfiles" / "ovrin.json";
    writeFile(real, R"({"shortcut": "fn"})");
    fs::create_directories(file_.parent_path());
    fs::create_symlink("../dotfiles/ovrin.json", file_);

    ASSERT_TRUE(JsonFileSettingsStore(file_).setText("shortcut", "rightOption"));
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(json::parse(readFile(real)), json::parse(R"({"shortcut": "rightOption"})"));
    EXPECT_EQ(entriesOf(file_.parent_path()), std::set<std::string>{"settings.json"});
}

// Four forked children each make 25 rounds of two writes while the parent keeps reading the file.
// Every child's own key must end at 24 (writesEach - 1), which holds only if one process's
// read-modify-write cannot overwrite another's with a stale copy. `_Exit` ends a child without
// running the test framework's exit handlers.
TEST_F(JsonFileSettingsStoreTest, ProcessesWritingAtOnceKeepEveryKeyAndNeverTearTheFile) {
    constexpr int writers = 4;
    constexpr int writesEach = 25;
    ASSERT_TRUE(JsonFileSettingsStore(file_).setBoolean("localCleanupEnabled", true));

    std::vector<pid_t> children;
    for (int writer = 0; writer < writers; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            JsonFileSettingsStore store(file_);
            bool allStored = true;
            for (int i = 0; i < writesEach; ++i) {
                allStored &= store.setText("writer" + std::to_string(writer), std::to_string(i));
                allStored &= store.setText("last", "writer" + std::to_string(writer));
            }
            std::_Exit(allStored ? 0 : 1);
        }
        children.push_back(pid);
    }

    // Every look at the file while they write finds a whole JSON object.
    int torn = 0;
    // Each pass reads and checks the file once, then reaps the children that have finished without
    // waiting for them. A reaped pid is set to 0 so it is never waited on twice, and the loop ends
    // once none are left.
    for (std::size_t running = children.size(); running > 0;) {
        if (!json::accept(readFile(file_))) ++torn;
        running = 0;
        for (pid_t& pid : children) {
            int status = 0;
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                pid = 0;
            }
            running += pid > 0;
        }
    }
    EXPECT_EQ(torn, 0);

    JsonFileSettingsStore store(file_);
    for (int writer = 0; writer < writers; ++writer) {
        EXPECT_EQ(store.text("writer" + std::to_string(writer)), std::to_string(writesEach - 1)) << writer;
    }
    // "last" holds whichever writer's final write landed last, so only its prefix is fixed.
    EXPECT_TRUE(store.text("last").value_or("").starts_with("writer"));
    EXPECT_EQ(store.boolean("localCleanupEnabled"), true);
    EXPECT_EQ(entriesOf(file_.parent_path()), std::set<std::string>{"settings.json"});
}

// Invalid UTF-8 is refused before anything is written: the file keeps its exact bytes and the old
// value still reads back.
TEST_F(JsonFileSettingsStoreTest, TextThatIsNotUtf8IsRefusedWithoutTouchingTheFile) {
    JsonFileSettingsStore store(file_);
    ASSERT_TRUE(store.setText("shortcut", "fn"));
    const std::string before = readFile(file_);

    EXPECT_FALSE(store.setText("shortcut", "\xff\xfe"));
    EXPECT_NE(store.lastProblem(), "");
    EXPECT_EQ(readFile(file_), before);
    EXPECT_EQ(store.text("shortcut"), "fn");
}

}  // namespace
}  // namespace ovrin::platform
