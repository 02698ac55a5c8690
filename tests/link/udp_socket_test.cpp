// The socket's receive forms the link and the simulator wait with, on real loopback sockets:
// an empty datagram is told from none waiting (the link's sweep of late replies must not stop
// at one), and the simulator's one-call wait returns what came or nothing after its time.
#include "platform/udp_socket.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kalto {
namespace {

struct SocketPair {
    UdpSocket listener;
    UdpSocket sender;
    Endpoint at;
    SocketPair() {
        listener.Bind(Endpoint{0x7F000001, 0});
        at = listener.LocalEndpoint();
    }
    void Send(std::vector<uint8_t> bytes) { sender.SendTo(at, bytes); }
};

TEST(UdpSocket, TryReceiveTellsAnEmptyDatagramFromNoneWaiting) {
    SocketPair pair;
    pair.Send({});
    pair.Send({1, 2, 3});
    pair.Send(std::vector<uint8_t>(40, 7));
    std::array<uint8_t, 16> buffer{};
    Endpoint from;
    std::vector<std::optional<int32_t>> got;
    // Drain as the link does before a send, until nothing is waiting; a datagram still on its
    // way (the queue fills in order) is waited for, so that only what TryReceive says counts.
    for (int i = 0; i < 10; ++i) {
        const std::optional<int32_t> n = pair.listener.TryReceive(buffer, from);
        if (!n) {
            if (got.size() < 3 && pair.listener.WaitReadable(5000)) continue;
            break;
        }
        got.push_back(n);
        EXPECT_EQ(from.address, 0x7F000001u);
    }
    const std::vector<std::optional<int32_t>> expected{0, 3, -1};  // the third does not fit the buffer
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(pair.listener.TryReceive(buffer, from)) << "nothing is left";
    EXPECT_EQ(pair.listener.Receive(buffer, from), 0) << "Receive reads none waiting as 0";
}

TEST(UdpSocket, AwaitDatagramReturnsWhatCameOrNothingAfterItsTime) {
    SocketPair pair;
    std::array<uint8_t, 300> buffer{};
    Endpoint from;
    pair.Send({9, 8, 7, 6});
    const std::optional<int32_t> n = pair.listener.AwaitDatagram(buffer, from, 5000);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 4);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(from.address, 0x7F000001u);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pair.listener.AwaitDatagram(buffer, from, 60)) << "nobody sent";
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), 50) << "the wait lasts its time (a clock's step of margin)";

    // A later datagram still comes through the same wait, whatever time-out it was set to.
    pair.Send({5});
    const std::optional<int32_t> later = pair.listener.AwaitDatagram(buffer, from, 5000);
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, 1);
}

}  // namespace
}  // namespace kalto
