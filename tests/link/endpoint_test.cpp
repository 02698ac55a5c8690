// Dotted addresses are read without the resolver (platform/endpoint.cpp, the same on every
// system): exactly what the system's own IPv4 parser takes, nothing more; anything else goes to
// the resolver.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#endif

#include <optional>
#include <string>

#include "platform/udp_socket.hpp"

namespace kalto {
namespace {

TEST(NumericEndpoint, ReadsDottedAddressesAndNothingElse) {
    const struct {
        const char* host;
        std::optional<uint32_t> address;
    } cases[] = {
        {"127.0.0.1", 0x7F000001u},        {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu},  {"10.20.30.40", 0x0A141E28u},
        {"127.250.3.1", 0x7FFA0301u},      {"", std::nullopt},
        {"256.0.0.1", std::nullopt},       {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},       {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},          {"1..3.4", std::nullopt},
        {"01.2.3.4", std::nullopt},        {"1.2.3.4 ", std::nullopt},
        {" 1.2.3.4", std::nullopt},        {"1.2.3.-4", std::nullopt},
        {"1.2.3.+4", std::nullopt},        {"1234.1.1.1", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},      {"localhost", std::nullopt},
        {"scale-1.example", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Endpoint> e = NumericEndpoint(c.host, 5001);
        ASSERT_EQ(e.has_value(), c.address.has_value()) << '"' << c.host << '"';
        if (e) {
            EXPECT_EQ(e->address, *c.address) << c.host;
            EXPECT_EQ(e->port, 5001);
            EXPECT_EQ(FormatEndpoint(*e), std::string(c.host) + ":5001");
        }
#ifndef _WIN32
        in_addr system{};
        const bool taken = inet_pton(AF_INET, c.host, &system) == 1;
        EXPECT_EQ(e.has_value(), taken) << "the system's parser differs on \"" << c.host << '"';
        if (e && taken) EXPECT_EQ(e->address, ntohl(system.s_addr)) << c.host;
#endif
    }
}

TEST(NumericEndpoint, ResolveHostTakesADottedAddressAsItStands) {
    const Endpoint e = ResolveHost("127.0.0.9", 40000);
    // The inner parentheses keep the macro from splitting its arguments at the comma in the
    // braces.
    EXPECT_EQ(e, (Endpoint{0x7F000009u, 40000}));
    EXPECT_THROW(ResolveHost("", 1), SocketError);
}

TEST(NumericEndpoint, TheResolverKeepsTheAskedPortAndNamesWhatItCannotFind) {
    const Endpoint local = ResolveHostName("localhost", 5001);
    // Only the top octet is compared, since a hosts file may map localhost to another loopback
    // address, such as 127.0.1.1.
    EXPECT_EQ(local.address >> 24, 127u) << FormatEndpoint(local);
    EXPECT_EQ(local.port, 5001);
    for (const char* host : {"", "no-such-scale.invalid"}) {
        try {
            (void)ResolveHostName(host, 1);
            ADD_FAILURE() << '"' << host << "\" resolved";
        } catch (const SocketError& e) {
            // Searching at position 0 alone makes this a starts-with test; the text after the
            // bracket is left open.
            EXPECT_EQ(std::string(e.what()).rfind(std::string("Host not found: ") + host + " (", 0), 0u) << e.what();
        }
    }
}

TEST(NumericEndpoint, TheSourceTowardALoopbackAddressIsOnLoopback) {
    // Asked of the system's routes without sending: what a capture shows as the host's side.
    EXPECT_EQ(SourceAddressToward(0x7F000001u), 0x7F000001u);
    EXPECT_EQ(SourceAddressToward(0x7F000009u) >> 24, 127u);
}

}  // namespace
}  // namespace kalto
