#include "platform/llm/LoopbackEndpoint.h"

#include <gtest/gtest.h>

#include <ostream>

using ovrin::platform::LoopbackEndpoint;

namespace {

struct Accepted {
    const char* name;
    const char* url;
    LoopbackEndpoint expected;
    friend void PrintTo(const Accepted& row, std::ostream* out) { *out << row.name; }
};

class AcceptedAddresses : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedAddresses, GiveANumericLoopbackEndpoint) {
    EXPECT_EQ(LoopbackEndpoint::parse(GetParam().url), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    LoopbackEndpoint, AcceptedAddresses,
    ::testing::Values(Accepted{"LlamaCppDefault", "http://127.0.0.1:8080", {"127.0.0.1", 8080, ""}},
                      Accepted{"LocalhostIsNotLookedUp", "http://localhost:11434/", {"127.0.0.1", 11434, ""}},
                      Accepted{"CaseOfSchemeAndHost", "HTTP://LocalHost:11434", {"127.0.0.1", 11434, ""}},
                      Accepted{"OpenAIStyleV1Suffix", "http://127.0.0.1:11434/v1/", {"127.0.0.1", 11434, ""}},
                      Accepted{"IPv6Loopback", "http://[::1]:8080/v1", {"::1", 8080, ""}},
                      Accepted{"AnyAddressIn127", "http://127.45.6.7", {"127.45.6.7", 80, ""}},
                      Accepted{"PathPrefix", "http://127.0.0.1:8080/llama/v1", {"127.0.0.1", 8080, "/llama"}},
                      Accepted{"SurroundingSpaces", "  http://127.0.0.1:8080 ", {"127.0.0.1", 8080, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    const char* url;
    friend void PrintTo(const Refused& row, std::ostream* out) { *out << row.name; }
};

class RefusedAddresses : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedAddresses, GiveNothing) { EXPECT_EQ(LoopbackEndpoint::parse(GetParam().url), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(
    LoopbackEndpoint, RefusedAddresses,
    ::testing::Values(Refused{"Empty", ""}, Refused{"OtherMachine", "http://192.0.2.1:8080"},
                      Refused{"AllInterfaces", "http://0.0.0.0:8080"},
                      Refused{"OtherIPv6Machine", "http://[2001:db8::1]:8080"},
                      Refused{"NameThatStartsLikeLocalhost", "http://localhost.example.com:8080"},
                      Refused{"NameThatStartsLikeLoopback", "http://127.0.0.1.example.com"},
                      Refused{"UserInfoHidingTheHost", "http://127.0.0.1@192.0.2.1:8080"},
                      Refused{"LoopbackAsUserInfo", "http://192.0.2.1:8080@127.0.0.1"},
                      Refused{"Https", "https://127.0.0.1:8080"}, Refused{"NoScheme", "127.0.0.1:8080"},
                      Refused{"ShortIPv4Form", "http://127.1:8080"}, Refused{"UnbracketedIPv6", "http://::1:8080"},
                      Refused{"PortZero", "http://127.0.0.1:0"}, Refused{"PortTooLarge", "http://127.0.0.1:65536"},
                      Refused{"EmptyPort", "http://127.0.0.1:"}, Refused{"PortWithLetters", "http://127.0.0.1:80a"},
                      Refused{"Query", "http://127.0.0.1:8080/v1?key=x"},
                      Refused{"SpaceInside", "http://127.0.0.1:8080/my model"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
