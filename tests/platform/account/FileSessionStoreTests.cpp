/*
 * Checks the file-backed store of one account session. `save` writes the session under folders it
 * creates with owner-only permissions, and it replaces the file by renaming a new one over it.
 * `load` returns the session only for the same service URL and treats any incomplete content as no
 * session. `erase` deletes only a matching service's file. `folderFor` picks the folder from a
 * state-home path, falling back to the home folder.
 */
#include "platform/account/FileSessionStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ovrin::platform;
namespace fs = std::filesystem;

namespace {

// The fields are, in order: service URL, session id, secret, account id and email.
const StoredAccountSession jo{"http://127.0.0.1:8787", "ses_1", "ovs_secret", "acct_1", "jo@example.com"};

class FileSessionStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temporary.isValid()); }

    fs::path root() const { return fs::path(temporary.path().toStdString()); }

    static mode_t modeOf(const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        // The mask keeps the permission bits together with the setuid, setgid and sticky bits, so
        // an exact 0700 comparison also catches any extra bits.
        return status.st_mode & 07777;
    }

    static void write(const fs::path& file, const std::string& contents) {
        // Plants raw content at any path, creating its parents, so the tests can stage bad files
        // or blocking folders.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    }

    QTemporaryDir temporary;
};

TEST_F(FileSessionStoreTest, KeepsTheSessionInAPrivateFileInAPrivateFolder) {
    FileSessionStore store(root() / "state" / "ovrin");
    store.save(jo);

    // The intermediate "state" folder is created private as well, not only the last folder.
    EXPECT_EQ(modeOf(root() / "state"), 0700u);
    EXPECT_EQ(modeOf(root() / "state" / "ovrin"), 0700u);
    EXPECT_EQ(modeOf(store.file()), 0600u);
    EXPECT_EQ(FileSessionStore(root() / "state" / "ovrin").load(jo.serviceURL), jo);
    // A session opens nothing at another service.
    EXPECT_EQ(store.load("https://accounts.example.com"), std::nullopt);
}

TEST_F(FileSessionStoreTest, ReplacesTheFileWholeByRenameLeavingNoTemporaryFile) {
    FileSessionStore store(root());
    store.save(jo);
    // A reader that opened the old file keeps reading the old session, whole.
    std::ifstream reader(store.file(), std::ios::binary);
    struct stat first {};
    ASSERT_EQ(::stat(store.file().c_str(), &first), 0);

    auto replaced = jo;
    replaced.id = "ses_2";
    replaced.secret = "ovs_other";
    store.save(replaced);

    struct stat second {};
    ASSERT_EQ(::stat(store.file().c_str(), &second), 0);
    // A changed inode shows the new file was renamed into place.
    EXPECT_NE(first.st_ino, second.st_ino) << "written in place, not replaced";
    std::ostringstream old;
    old << reader.rdbuf();
    EXPECT_NE(old.str().find("ovs_secret"), std::string::npos);
    EXPECT_EQ(store.load(jo.serviceURL), replaced);
    // Exactly one entry remains in the folder, so no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1);
}

TEST_F(FileSessionStoreTest, AFileThatIsNoSessionReadsAsNoneAndIsErased) {
    FileSessionStore store(root());
    // The cases are: empty content, broken JSON, an array, missing fields, an empty secret and a
    // non-string secret.
    for (const std::string contents : {"", "{", "[]", "{\"id\": \"ses_1\"}",
                                       R"({"serviceURL": "http://127.0.0.1:8787", "id": "ses_1", "secret": "", )"
                                       R"("accountID": "acct_1", "email": "jo@example.com"})",
                                       R"({"serviceURL": "http://127.0.0.1:8787", "id": "ses_1", "secret": 7, )"
                                       R"("accountID": "acct_1", "email": "jo@example.com"})"}) {
        write(store.file(), contents);
        EXPECT_EQ(store.load(jo.serviceURL), std::nullopt) << contents;
        // Erasing after each case lets the next one start clean and checks that `erase` removes a
        // bad file.
        store.erase(jo.serviceURL);
        EXPECT_FALSE(fs::exists(store.file())) << contents;
    }
}

TEST_F(FileSessionStoreTest, ErasesOnlyTheSessionOfItsService) {
    FileSessionStore store(root());
    store.save(jo);
    // An erase for another service URL leaves this session's file in place.
    store.erase("https://accounts.example.com");
    EXPECT_EQ(store.load(jo.serviceURL), jo);
    store.erase(jo.serviceURL);
    EXPECT_EQ(store.load(jo.serviceURL), std::nullopt);
    store.erase(jo.serviceURL);  // nothing there: no failure
}

TEST_F(FileSessionStoreTest, ASaveThatCannotTakeItsPlaceFailsAndLeavesNothingBehind) {
    FileSessionStore store(root());
    // A folder where the file belongs: the rename at the end cannot replace it.
    write(store.file() / "someone-elses", "data");
    EXPECT_THROW(store.save(jo), SessionStoreError);
    // The failed save leaves only the blocking folder, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(store.file() / "someone-elses"));

    // A plain file where a folder belongs makes creating the folder fail, and the save throws.
    write(root() / "blocked", "a file");
    EXPECT_THROW(FileSessionStore(root() / "blocked" / "ovrin").save(jo), SessionStoreError);
}

TEST(FileSessionStoreFolder, FollowsTheStateHomeElseTheHomeFolder) {
    EXPECT_EQ(FileSessionStore::folderFor("/x/state", "/home/jo"), fs::path("/x/state/ovrin"));
    // A relative state home is ignored, as is a missing one, and the store falls back to
    // .local/state/ovrin under the home folder.
    EXPECT_EQ(FileSessionStore::folderFor("relative", "/home/jo"), fs::path("/home/jo/.local/state/ovrin"));
    EXPECT_EQ(FileSessionStore::folderFor(nullptr, "/home/jo"), fs::path("/home/jo/.local/state/ovrin"));
    // With neither path available, the folder is an empty path.
    EXPECT_EQ(FileSessionStore::folderFor("", ""), fs::path());
}

}  // namespace
