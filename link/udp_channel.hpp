#pragma once
// The UDP channel: a frame is the whole payload of one datagram, the reply one datagram from the
// scale's address. How a datagram is sent and its answer taken: link/udp_channel.cpp.
//
// Every exchange sends from a socket of its own, on a new port, connected to the scale (the
// system passes over every datagram from anyone else): a late, duplicated or replayed datagram
// of an earlier exchange goes to that exchange's port and never reaches this one, and a port
// the system hands out again within the last RecentPortCount exchanges is not taken. Retries of
// one exchange keep its socket. Two sockets take turns: right after this exchange's first
// datagram went out, while the scale works on its answer, the last exchange's socket gives up
// its port and takes a new one for the next exchange (a new socket where the system keeps a
// socket's port), on the caller's thread: a port of its own costs the exchange little. What the
// moved socket held from before its move is looked for in this exchange's own wait for its
// answer (one poll of both sockets) and dropped there, not by a receive of its own.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "link/channel.hpp"
#include "link/frame.hpp"
#include "platform/udp_socket.hpp"

namespace kalto {

class UdpChannel final : public Channel {
public:
    // A port the system hands out again is not taken while one of this many exchanges before
    // used it.
    static constexpr std::size_t RecentPortCount = 64;

    void Open(const std::string&) override { CloseAll(); }
    void Close() override { CloseAll(); }
    void SetSpeed(int32_t) override {}
    int32_t Speed() const override { return 0; }
    WireFormat Format() const override { return WireFormat::Datagram; }

    // A port of its own for the exchange (the one made ready ahead, or a new one).
    void Begin(const ExchangeTarget& target) override;
    // The datagram to the scale; a name is resolved again at every further attempt (it may move
    // to another address). After the first, the next exchange's socket is made ready.
    LineEvent Send(std::span<const uint8_t> datagram, int32_t attempt, const WaitWatch& watch) override;
    // Until a datagram can be read (the moved socket looked at in the same wait).
    LineEvent Await(int64_t deadlineMs, const WaitWatch& watch) override;
    // One datagram. Anything not from the scale's own address and port, or too long to take, is
    // passed: under wine, and wherever several programs share a host, another port of the
    // scale's address is another program.
    Arrival Take() override;
    void End(bool completed) override;

private:
    // The scale's endpoint for the next datagram: a numeric address is read once for as long as
    // it stays the target; a name is resolved at every send (it may move to another address).
    Endpoint ScaleEndpoint(const std::string& host, int32_t port);
    // Shows a datagram to the exchange's wire observer, when one is set.
    void Observe(WireDirection direction, const Endpoint& scale, std::span<const uint8_t> bytes);

    // Moves a socket (a new one when it is closed) to a port none of the recent exchanges had,
    // connected to `scale`, empty. Throws SocketError.
    void MoveToFreshPort(UdpSocket& socket, const Endpoint& scale);
    // This exchange's socket: the one made ready ahead (pointed at `scale` if it moved), or one
    // made now.
    UdpSocket TakeSocket(const Endpoint& scale);
    // While the first answer is on its way: the last exchange's socket moves to a new port for
    // the next exchange. A failure here is the next exchange's to hear.
    void PrepareNext(const Endpoint& scale);
    // Points a socket at `scale`: connected, and emptied of what came before.
    static void Aim(UdpSocket& socket, const Endpoint& scale);
    bool Recent(uint16_t port) const;
    void CloseAll() {
        next.Close();
        last.Close();
    }

    // The exchange in progress: its socket, the scale's endpoint and the target.
    UdpSocket current;
    Endpoint scaleAt{};
    std::string targetHost;  // a copy: the exchange keeps its target whatever the host sets meanwhile
    int32_t targetPort = 0;
    WireObserver* wire = nullptr;
    std::array<uint8_t, MaxReceive> buffer{};

    UdpSocket next;      // made ready ahead for the next exchange
    Endpoint nextAim{};  // where `next` points
    UdpSocket last;      // the last exchange's (kept after it, for the captures' local address)
    std::array<uint16_t, RecentPortCount> recentPorts{};
    std::size_t recentAt = 0;  // where the next port is noted
    std::string numericHost;
    int32_t numericPort = -1;
    std::optional<Endpoint> numeric;
};

}  // namespace kalto
