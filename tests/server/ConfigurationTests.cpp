// The server's inputs before anything is served: the token file, the Authorization header,
// the command line and the listen address.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/BearerTokens.h"
#include "server/CommandLine.h"
#include "server/ConfigurationError.h"

namespace ovrin::server {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each line that is neither blank nor a comment holds a token and its account, separated by spaces
// or tabs. Leading blanks, trailing spaces and a trailing carriage return are dropped. A line
// whose first non-blank character is # is skipped, so the indented carol line counts as a comment
// and three pairs remain.
TEST(BearerTokensTest, ReadsTokenAccountPairsSkippingCommentsAndBlankLines) {
    const auto tokens = BearerTokens::parse("# accounts\n"
                                            "\n"
                                            "   \t\n"
                                            "tok-alice alice\n"
                                            "  tok-bob\t\tbob  \r\n"
                                            "  # tok-carol carol\n"
                                            "tok-dave dave",
                                            "tokens");
    EXPECT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens.accountFor("tok-alice"), "alice");
    EXPECT_EQ(tokens.accountFor("tok-bob"), "bob");
    EXPECT_EQ(tokens.accountFor("tok-dave"), "dave");
    // Lookups match exactly. A prefix, a trailing space, another letter case, the empty string, an
    // account name and the commented-out token each find no account.
    for (const char* unknown : {"tok-carol", "# tok-carol", "tok-alic", "tok-alice ", "TOK-ALICE", "", "alice"}) {
        EXPECT_EQ(tokens.accountFor(unknown), std::nullopt) << unknown;
    }
}

TEST(BearerTokensTest, RefusesMalformedFilesNamingTheLine) {
    struct Row {
        const char* name;
        std::string text;
        std::string message;
    };
    // Line numbers count every physical line from 1, blank and comment lines included, so the
    // duplicate on the third line reports "tokens:3". A text that lists no pair reports only the
    // source name.
    const std::vector<Row> rows = {
        {"a token without account", "tok-alice alice\ntok-bob\n", "tokens:2: expected `TOKEN ACCOUNT`, found 1 field"},
        {"three fields", "tok-alice alice admin\n", "tokens:1: expected `TOKEN ACCOUNT`, found 3 fields"},
        {"a token listed twice", "tok-alice alice\n\ntok-alice mallory\n", "tokens:3: this token is already listed"},
        {"a non-ASCII token", "tök alice\n", "tokens:1: tokens and accounts are printable ASCII"},
        {"a control character", "tok\x01 alice\n", "tokens:1: tokens and accounts are printable ASCII"},
        {"nothing but comments", "# later\n\n", "tokens: no token is listed"},
        {"an empty file", "", "tokens: no token is listed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            BearerTokens::parse(row.text, "tokens");
            ADD_FAILURE() << "accepted";
        } catch (const ConfigurationError& error) {
            EXPECT_THAT(error.what(), HasSubstr(row.message));
            // Every row's text holds tok-alice, so this checks that a refusal never quotes a token
            // from the file in its message.
            EXPECT_THAT(error.what(), Not(HasSubstr("tok-alice")));
        }
    }
}

TEST(BearerTokensTest, ReadsTheBearerCredentialOfAnAuthorizationHeader) {
    struct Row {
        std::string header;
        std::optional<std::string> credential;
    };
    // The scheme matches in any letter case and may be followed by several spaces. A tab or no
    // separator gives no credential, and so do an empty credential, a second word, a DEL byte or
    // non-ASCII bytes. The dots, dashes, underscores, tildes, pluses, slashes and equals signs in
    // the first row are all kept.
    const std::vector<Row> rows = {
        {"Bearer abc.DEF-123_~+/=", "abc.DEF-123_~+/="},
        {"bearer abc", "abc"},
        {"BEARER  abc", "abc"},
        {"Bearer", std::nullopt},
        {"Bearer ", std::nullopt},
        {"Bearerabc", std::nullopt},
        {"Bearer\tabc", std::nullopt},
        {"Basic abc", std::nullopt},
        {"Bearer abc def", std::nullopt},
        {"Bearer abc\x7F", std::nullopt},
        {"Bearer ab\xC3\xA9", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto credential = bearerCredential(row.header);
        // The result is dereferenced and copied into a std::optional<std::string>, so it compares
        // by value with the expected row.
        EXPECT_EQ(credential ? std::optional<std::string>(*credential) : std::nullopt, row.credential) << row.header;
    }
}

TEST(CommandLineTest, DefaultsToLoopbackAndTheXdgDirectories) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> environment;
        std::string data;
        std::string tokens;
    };
    // The data file comes from XDG_DATA_HOME and the token file from XDG_CONFIG_HOME, each with an
    // ovrin folder added. Without them, HOME's .local/share and .config stand in. A relative or
    // empty XDG value counts as unset.
    const std::vector<Row> rows = {
        {"XDG variables",
         {{"XDG_DATA_HOME", "/xdg/data"}, {"XDG_CONFIG_HOME", "/xdg/config"}, {"HOME", "/home/u"}},
         "/xdg/data/ovrin/vocabulary.sqlite3",
         "/xdg/config/ovrin/server-tokens"},
        {"only HOME",
         {{"HOME", "/home/u"}},
         "/home/u/.local/share/ovrin/vocabulary.sqlite3",
         "/home/u/.config/ovrin/server-tokens"},
        {"relative XDG variables are ignored",
         {{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}},
         "/home/u/.local/share/ovrin/vocabulary.sqlite3",
         "/home/u/.config/ovrin/server-tokens"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The environment is passed in as a map, so no row depends on the variables of the machine
        // running it.
        const auto line = CommandLine::parse({}, row.environment);
        EXPECT_EQ(line.listen.host, "127.0.0.1");
        EXPECT_EQ(line.listen.port, 8787);
        EXPECT_EQ(line.data, row.data);
        EXPECT_EQ(line.tokens, row.tokens);
        EXPECT_EQ(line.tls, std::nullopt);
        EXPECT_EQ(line.accessWindow, std::chrono::seconds(600));
    }
}

TEST(CommandLineTest, ReadsEveryOption) {
    // Options may be written as "--name value" or "--name=value". --trusted-proxy may be repeated,
    // and each value is kept in the order given.
    const auto line =
        CommandLine::parse({"--listen", "[::1]:0", "--data=/d/v.sqlite3", "--tokens", "/t", "--cert", "/c.pem", "--key",
                            "/k.pem", "--access-window", "30", "--busy-timeout", "250", "--drain-timeout", "7",
                            "--trusted-proxy", "10.0.0.5", "--trusted-proxy=0:0::1"},
                           {});
    // A bracketed IPv6 host is kept without its brackets, and port 0 is accepted.
    EXPECT_EQ(line.listen.host, "::1");
    EXPECT_EQ(line.listen.port, 0);
    EXPECT_EQ(line.data, "/d/v.sqlite3");
    EXPECT_EQ(line.tokens, "/t");
    ASSERT_TRUE(line.tls.has_value());
    EXPECT_EQ(line.tls->certificate, "/c.pem");
    EXPECT_EQ(line.tls->key, "/k.pem");
    EXPECT_EQ(line.accessWindow, std::chrono::seconds(30));
    // The access window and the drain timeout are in seconds, and the busy timeout is in
    // milliseconds: 250 becomes 250 ms.
    EXPECT_EQ(line.busyTimeout, std::chrono::milliseconds(250));
    EXPECT_EQ(line.drainTimeout, std::chrono::seconds(7));
    // "0:0::1" is stored in its shortest form "::1", so a stored proxy compares equal to a peer
    // address written in that form.
    EXPECT_EQ(line.trustedProxies, (std::vector<std::string>{"10.0.0.5", "::1"})) << "written as peers are";
}

TEST(CommandLineTest, RefusesWhatItCannotRead) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::map<std::string, std::string> home{{"HOME", "/home/u"}};
    // A port above 65535 is refused. So is an IPv6 host without brackets, or a bracket not
    // followed by a colon. A drain timeout of 3601 is refused while 7 is accepted, so that value
    // has an upper bound. A proxy must be an IP address, not a name.
    const std::vector<Row> rows = {
        {{"--verbose"}, "unknown option \"--verbose\""},
        {{"--data"}, "--data needs a value"},
        {{"--cert", "/c.pem"}, "--cert and --key go together"},
        {{"--key", "/k.pem"}, "--cert and --key go together"},
        {{"--access-window", "-1"}, "--access-window expects a whole number"},
        {{"--access-window", "10s"}, "--access-window expects a whole number"},
        {{"--listen", "8787"}, "--listen expects HOST:PORT"},
        {{"--listen", "127.0.0.1:"}, "--listen expects HOST:PORT"},
        {{"--listen", ":8787"}, "--listen expects HOST:PORT"},
        {{"--listen", "127.0.0.1:65536"}, "--listen expects HOST:PORT"},
        {{"--listen", "::1:8787"}, "--listen expects HOST:PORT"},
        {{"--listen", "[::1]8787"}, "--listen expects HOST:PORT"},
        {{"--drain-timeout", "3601"}, "--drain-timeout expects a whole number"},
        {{"--trusted-proxy", "balancer.example"}, "--trusted-proxy expects an IP address"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.front());
        try {
            CommandLine::parse(row.arguments, home);
            ADD_FAILURE() << "accepted";
        } catch (const ConfigurationError& error) {
            EXPECT_THAT(error.what(), HasSubstr(row.message));
        }
    }
    // With no HOME and no --data or --tokens, the default paths cannot be formed, so parsing
    // throws.
    EXPECT_THROW(CommandLine::parse({}, {}), ConfigurationError) << "no HOME and no paths";
}

TEST(ListenAddressTest, OnlyLoopbackAddressesCountAsThisMachine) {
    struct Row {
        std::string host;
        bool loopback;
    };
    const std::vector<Row> rows = {
        {"127.0.0.1", true},
        {"127.4.5.6", true},
        {"::1", true},
        {"::ffff:127.0.0.1", true},
        {"localhost", true},
        {"LocalHost", true},
        {"0.0.0.0", false},
        {"::", false},
        {"10.0.0.8", false},
        {"::ffff:10.0.0.8", false},
        {"128.0.0.1", false},
        {"example.org", false},
        {"localhost.example.org", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ((ListenAddress{row.host, 0}.isLoopback()), row.loopback) << row.host;
    }
    // text() is given the port actually bound, so a configured port 0 prints the chosen port. IPv6
    // hosts are printed in brackets.
    EXPECT_EQ((ListenAddress{"::1", 8787}.text(8787)), "[::1]:8787");
    EXPECT_EQ((ListenAddress{"127.0.0.1", 0}.text(41234)), "127.0.0.1:41234");
}

}  // namespace
}  // namespace ovrin::server
