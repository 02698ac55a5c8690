// Captures from the field hold whatever crossed the wire: short datagrams, cut packets, stray
// bytes, a serial header that lies about its length. The dissector must decode every one of
// them without a Lua error, and the summary must read them all.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "capture/exchange_summary.hpp"
#include "capture/pcapng_format.hpp"
#include "capture/pcapng_reader.hpp"
#include "capture/pcapng_writer.hpp"
#include "link/frame.hpp"
#include "link/packet.hpp"
#include "tshark_run.hpp"

namespace kalto::test {

extern int TestCaseSlot;

namespace {

// Wraps a payload in IPv4 and UDP headers, as the raw IP interface of the capture expects. The
// direction only decides which end is source and which is destination; the scale is the end with
// port 5001. The checksum fields stay zero.
std::vector<uint8_t> Datagram(bool toScale, std::vector<uint8_t> payload) {
    std::vector<uint8_t> p(pcapng::Ipv4HeaderSize + pcapng::UdpHeaderSize);
    // Version 4 with a header of five 32-bit words, 20 bytes, which is why the UDP fields below
    // start at index 20.
    p[0] = 0x45;
    p[9] = pcapng::ProtocolUdp;
    const std::array<uint8_t, 4> host{127, 0, 0, 1}, scale{127, 0, 0, 9};
    // IPv4 keeps the source address at offset 12 and the destination at 16.
    std::copy(host.begin(), host.end(), p.begin() + (toScale ? 12 : 16));
    std::copy(scale.begin(), scale.end(), p.begin() + (toScale ? 16 : 12));
    const uint16_t hostPort = 40000, scalePort = 5001;
    const uint16_t from = toScale ? hostPort : scalePort, to = toScale ? scalePort : hostPort;
    p[20] = static_cast<uint8_t>(from >> 8);
    p[21] = static_cast<uint8_t>(from);
    p[22] = static_cast<uint8_t>(to >> 8);
    p[23] = static_cast<uint8_t>(to);
    // The UDP length covers its own 8-byte header: a payload of one byte gives 9, and the IP total
    // below gives 20 + 8 + 1 = 29.
    const auto udpLength = static_cast<uint16_t>(pcapng::UdpHeaderSize + payload.size());
    p[24] = static_cast<uint8_t>(udpLength >> 8);
    p[25] = static_cast<uint8_t>(udpLength);
    // Must be computed before the payload is appended, while p holds the headers alone; afterwards
    // the payload would count twice.
    const auto total = static_cast<uint16_t>(p.size() + payload.size());
    p[2] = static_cast<uint8_t>(total >> 8);
    p[3] = static_cast<uint8_t>(total);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

TEST(OddUnits, EveryUnitDecodesWithoutADissectorError) {
    const std::string path = testing::TempDir() + "odd_units_" + std::to_string(TestCaseSlot) + ".pcapng";
    // One well-formed request, sealed and encoded, from which the cut and the complete units below
    // are taken.
    std::array<uint8_t, FrameSize> frame{};
    frame[0] = 14;
    frame[1] = 3;
    SealFrame(frame);
    std::array<uint8_t, PacketSize> packet{};
    EncodePacket(frame, packet);
    const std::vector<std::vector<uint8_t>> payloads = {{14},
                                                        {14, 1},
                                                        {14, 1, 0},
                                                        std::vector<uint8_t>(40, 0),
                                                        {ReplyAck, 0x11},
                                                        {ReplyRefuse},
                                                        std::vector<uint8_t>(frame.begin(), frame.begin() + 100),
                                                        std::vector<uint8_t>(312, 0x30)};
    // The empty unit stands for a header with nothing behind it. The slices of 300 and 301 bytes
    // differ by a single byte, to test the edge between a cut packet and a longer one.
    const std::vector<std::vector<uint8_t>> lineUnits = {{},
                                                         {PacketStart},
                                                         std::vector<uint8_t>(packet.begin(), packet.begin() + 300),
                                                         std::vector<uint8_t>(packet.begin(), packet.begin() + 301),
                                                         {ReplyAck, 0x11},
                                                         {0x41, 0x42}};
    {
        // The inner block ends the writer's life before tshark and the summary open the file.
        PcapngWriter w(path, "test");
        const uint32_t udp = w.AddInterface(pcapng::LinkTypeRawIp, "udp", "");
        const uint32_t line = w.AddInterface(pcapng::LinkTypeSerial, "serial", "");
        // Raised with each packet, so no two share a timestamp and file order is time order.
        int64_t t = 1000000;
        for (const auto& p : payloads) {
            for (const bool toScale : {true, false}) w.AddPacket(udp, t++, Datagram(toScale, p), {});
        }
        for (const auto& u : lineUnits) {
            for (const uint8_t direction : {pcapng::DirectionToScale, pcapng::DirectionFromScale}) {
                const std::array<uint8_t, 8> head{1, direction, 0, 8, 0x80, 0x25, 0, 0};
                w.AddPacket(line, t++, head, u);
            }
        }
        // Claims a header of 200 bytes where 8 exist; the next one claims 8 and is cut after 4.
        const std::array<uint8_t, 8> lying{1, 0, 0, 200, 0x80, 0x25, 0, 0};
        w.AddPacket(line, t++, lying, {});
        const std::array<uint8_t, 4> cut{1, 0, 0, 8};
        w.AddPacket(line, t++, cut, {});
    }
    const std::vector<TsharkRow> rows = RunTshark(path, {"frame.number", "_ws.expert.message"}, "");
    // The empty filter keeps packets the dissector does not claim, so a row is due for each one
    // written: 2 * 8 + 2 * 6 + 2 = 30.
    EXPECT_EQ(rows.size(), 2 * payloads.size() + 2 * lineUnits.size() + 2);
    for (const TsharkRow& r : rows) {
        // A Lua error in a dissector does not make tshark fail; it appears as an expert message on
        // the packet, so the text has to be searched.
        EXPECT_EQ(r.at("_ws.expert.message").find("Lua Error"), std::string::npos)
            << "frame " << r.at("frame.number") << ": " << r.at("_ws.expert.message");
    }
    const CaptureSummary summary = SummarizeCapture(ReadPcapng(path), SummaryOptions{});
    EXPECT_EQ(summary.requests, static_cast<int32_t>(payloads.size()) + 2);  // and the two decodable packets
    std::remove(path.c_str());
}

}  // namespace
}  // namespace kalto::test
