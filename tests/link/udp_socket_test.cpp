// The socket's receive forms the link and the simulator wait with, on real loopback sockets:
// an empty datagram is told from none waiting, and the simulator's one-call wait returns what
// came or nothing after its time; a connected socket hears its peer only, and one moved to a new
// port hears nothing more of the old one.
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

TEST(UdpSocket, AConnectedSocketTakesDatagramsFromItsPeerOnly) {
    UdpSocket link;
    link.Bind(Endpoint{0x7F000001, 0});
    UdpSocket peer;
    peer.Bind(Endpoint{0x7F000001, 0});
    UdpSocket stranger;
    stranger.Bind(Endpoint{0x7F000001, 0});
    link.Connect(peer.LocalEndpoint());
    const std::vector<uint8_t> junk{0x02};
    const std::vector<uint8_t> answer{0x55, 1};
    stranger.SendTo(link.LocalEndpoint(), junk);
    peer.SendTo(link.LocalEndpoint(), answer);
    ASSERT_TRUE(link.WaitReadable(5000));
    std::array<uint8_t, 16> buffer{};
    Endpoint from;
    ASSERT_EQ(link.Receive(buffer, from), 2) << "the peer's datagram, not the stranger's sent ahead of it";
    EXPECT_EQ(buffer[0], 0x55);
    EXPECT_EQ(from, peer.LocalEndpoint());
    EXPECT_FALSE(link.TryReceive(buffer, from)) << "the stranger's never arrived";

    // What goes out goes to the peer, from the socket's own port.
    link.Send(junk);
    ASSERT_TRUE(peer.WaitReadable(5000));
    ASSERT_EQ(peer.Receive(buffer, from), 1);
    EXPECT_EQ(from.port, link.LocalEndpoint().port);
}

TEST(UdpSocket, DiscardDropsEveryWaitingDatagramWhateverItsSize) {
    SocketPair pair;
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{1500}, std::size_t{261}}) {
        pair.Send(std::vector<uint8_t>(size, 0x02));
    }
    EXPECT_EQ(pair.listener.Discard(), 4);
    std::array<uint8_t, 16> buffer{};
    Endpoint from;
    EXPECT_FALSE(pair.listener.TryReceive(buffer, from)) << "nothing is left";
    EXPECT_EQ(pair.listener.Discard(), 0);
    // The socket still takes what comes after.
    pair.Send({7, 7});
    ASSERT_TRUE(pair.listener.WaitReadable(5000));
    EXPECT_EQ(pair.listener.Receive(buffer, from), 2);
}

TEST(UdpSocket, SendingToAPortNobodyListensOnNeverFailsALaterSendOrWait) {
    // The system may answer a datagram to a closed port with "port unreachable", which a
    // connected socket keeps as a pending error for its next call.
    Endpoint closed;
    {
        UdpSocket gone;
        gone.Bind(Endpoint{0x7F000001, 0});
        closed = gone.LocalEndpoint();
    }
    UdpSocket link;
    link.Bind(Endpoint{0x7F000001, 0});
    link.Connect(closed);
    const std::vector<uint8_t> frame(261, 0x11);
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(link.Send(frame)) << "send " << i;
    std::array<uint8_t, 16> buffer{};
    Endpoint from;
    if (link.WaitReadable(50)) EXPECT_EQ(link.Receive(buffer, from), 0) << "a report is no datagram";
    EXPECT_NO_THROW(link.Send(frame));
    EXPECT_EQ(link.Discard(), 0) << "a report is no datagram";

    // Pointed at a listener, the same socket delivers.
    UdpSocket listener;
    listener.Bind(Endpoint{0x7F000001, 0});
    link.Connect(listener.LocalEndpoint());
    link.Send(frame);
    ASSERT_TRUE(listener.WaitReadable(5000));
    std::array<uint8_t, 300> whole{};
    EXPECT_EQ(listener.Receive(whole, from), 261);
    EXPECT_EQ(from.port, link.LocalEndpoint().port);
}

TEST(UdpSocket, AfterAMoveToANewPortNothingSentToTheOldOneArrives) {
    UdpSocket peer;
    peer.Bind(Endpoint{0x7F000001, 0});
    UdpSocket link;
    link.MoveToNewPort(peer.LocalEndpoint());  // opens it
    const std::vector<uint8_t> frame{0x02};
    std::array<uint8_t, 16> buffer{};
    Endpoint from;
    for (int round = 0; round < 4; ++round) {
        const Endpoint old = link.LocalEndpoint();
        ASSERT_NE(old.port, 0);
        peer.SendTo(old, frame);  // waits in the socket: the move drops it
        link.MoveToNewPort(peer.LocalEndpoint());
        const Endpoint moved = link.LocalEndpoint();
        EXPECT_NE(moved.port, old.port) << round;
        peer.SendTo(old, frame);  // a late copy to the old port
        EXPECT_FALSE(link.TryReceive(buffer, from)) << round << ": neither the waiting nor the late datagram";
        // The new port is connected to the peer both ways.
        link.Send(frame);
        ASSERT_TRUE(peer.WaitReadable(5000));
        ASSERT_EQ(peer.Receive(buffer, from), 1);
        EXPECT_EQ(from.port, moved.port);
        peer.SendTo(moved, std::vector<uint8_t>{0x55});
        ASSERT_TRUE(link.WaitReadable(5000));
        ASSERT_EQ(link.Receive(buffer, from), 1);
        EXPECT_EQ(buffer[0], 0x55);
    }
}

}  // namespace
}  // namespace kalto
