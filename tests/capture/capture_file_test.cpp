// The capture's own pieces: what the file holds after a writer wrote it (read back by our
// reader), the login code's masking, and the serial units assembled from chunks.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "capture/capture_file.hpp"
#include "capture/exchange_summary.hpp"
#include "capture/login_mask.hpp"
#include "capture/pcapng_format.hpp"
#include "capture/pcapng_reader.hpp"
#include "capture/pcapng_writer.hpp"
#include "capture/serial_units.hpp"
#include "capture/wire_records.hpp"
#include "link/frame.hpp"
#include "link/packet.hpp"

namespace kalto {
namespace {

// Builds a login request with the given code in bytes 3 to 6. SealFrame has to run last, since the
// sum depends on the bytes set before it; a test that wants a wrong sum damages it afterwards.
std::array<uint8_t, FrameSize> LoginFrame(uint8_t argument, std::array<uint8_t, 4> code) {
    std::array<uint8_t, FrameSize> f{};
    f[0] = 14;
    f[1] = argument;
    std::copy(code.begin(), code.end(), f.begin() + 3);
    f[7] = 0x24;  // a clock byte, so the frame is not all code
    SealFrame(f);
    return f;
}

TEST(LoginMask, CodeBytesBecomeFFAndTheSumKeepsItsVerdict) {
    struct Case {
        uint8_t argument;
        bool wrongSum;
    };
    // Both login arguments with a good sum, then one whose sum is already wrong: masking must
    // neither break a good sum nor repair a bad one.
    for (const Case c : {Case{1, false}, Case{2, false}, Case{1, true}}) {
        auto frame = LoginFrame(c.argument, {0x34, 0x12, 0x00, 0x00});
        // Flipping one bit of the sealed sum makes the stored and the computed sum differ.
        if (c.wrongSum) frame[FrameSumOffset] ^= 0x10;
        const auto given = [&] { return static_cast<uint16_t>(frame[259] | (frame[260] << 8)); };
        // How far the stored sum is from the computed one: 0 for a good frame, possibly negative
        // for a damaged one. The comparison after masking therefore casts both sides to 16 bits,
        // where -16 and 65520 count as the same miss.
        const int32_t missBefore = given() - FrameSum(frame);

        // As a datagram.
        auto datagram = frame;
        // The mask works in place, so it gets a copy; the unmasked frame is needed again for the
        // serial packet further down.
        ASSERT_TRUE(MaskLoginCodeInFrame(datagram));
        EXPECT_EQ(datagram[3], 0xFF);
        EXPECT_EQ(datagram[6], 0xFF);
        EXPECT_EQ(static_cast<uint16_t>((datagram[259] | (datagram[260] << 8)) - FrameSum(datagram)),
                  static_cast<uint16_t>(missBefore));
        // The sum of the masked frame is the same whatever the code was: it tells nothing of it.
        auto other = LoginFrame(c.argument, {0x99, 0x99, 0x00, 0x00});
        if (c.wrongSum) other[FrameSumOffset] ^= 0x10;
        ASSERT_TRUE(MaskLoginCodeInFrame(other));
        // Only good sums are compared here. The flipped bit raises the sum if it was clear and
        // lowers it if it was set, which depends on the code, so two damaged frames may miss by
        // different amounts.
        if (!c.wrongSum)
            EXPECT_EQ(std::vector<uint8_t>(datagram.begin(), datagram.end()),
                      std::vector<uint8_t>(other.begin(), other.end()));

        // As a serial packet: decoding the masked packet gives the masked frame, same verdict.
        std::array<uint8_t, PacketSize> packet{};
        EncodePacket(frame, packet);
        ASSERT_TRUE(MaskLoginCodeInPacket(packet));
        std::array<uint8_t, FrameSize> decoded{};
        // DecodePacket returns true for a wrong sum, not for success, hence the comparison with
        // wrongSum itself.
        EXPECT_EQ(DecodePacket(packet, decoded), c.wrongSum);
        EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.end()),
                  std::vector<uint8_t>(datagram.begin(), datagram.end()));
    }
}

// The command byte is the login's and byte 3 is filled, so only the argument tells this frame from
// a login. A mask that went by the command alone would destroy data here.
TEST(LoginMask, OtherFramesAreLeftAlone) {
    std::array<uint8_t, FrameSize> f{};
    f[0] = 14;
    f[1] = 3;  // a block read
    f[3] = 0x12;
    SealFrame(f);
    const auto before = f;
    EXPECT_FALSE(MaskLoginCodeInFrame(f));
    EXPECT_EQ(f, before);
    std::array<uint8_t, PacketSize> packet{};
    EncodePacket(f, packet);
    EXPECT_FALSE(MaskLoginCodeInPacket(packet));
}

// Keeps a copy of each unit handed out, with its cut flag at the same index. The callback holds
// this object's address, so the object must stay in place and outlive the SerialUnits made from
// it.
struct Collected {
    std::vector<std::vector<uint8_t>> units;
    std::vector<bool> cut;
    SerialUnits Make() {
        return SerialUnits([this](const SerialUnit& u) {
            units.emplace_back(u.bytes.begin(), u.bytes.end());
            cut.push_back(u.cutShort);
        });
    }
};

TEST(SerialUnits, ChunksOfAnySizeGiveOneUnitPerPacketOrControlByte) {
    std::array<uint8_t, FrameSize> frame{};
    frame[0] = 11;
    SealFrame(frame);
    std::array<uint8_t, PacketSize> packet{};
    EncodePacket(frame, packet);
    std::vector<uint8_t> line(packet.begin(), packet.end());
    line.push_back(ReplyAck);
    line.push_back(0x11);                                                       // a stray byte after the acknowledgement
    line.insert(line.end(), packet.begin(), packet.begin() + PacketReplySize);  // no tail
    line.push_back(ReplyRefuse);
    line.insert(line.end(), packet.begin(), packet.begin() + 100);  // cut off
    // One byte at a time splits every unit, the middle sizes put boundaries inside packets, and
    // the full length delivers all units in a single call. The result must not depend on the
    // choice.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{100}, std::size_t{201}, line.size()}) {
        Collected c;
        SerialUnits units = c.Make();
        for (std::size_t at = 0; at < line.size(); at += chunk) {
            units.Feed(at, std::span<const uint8_t>(line).subspan(at, std::min(chunk, line.size() - at)));
        }
        // Nothing follows the last 100 bytes to complete them, so the input has to be declared
        // over before they can count as a cut unit.
        units.Flush();
        ASSERT_EQ(c.units.size(), 6u) << "chunks of " << chunk;
        EXPECT_EQ(c.units[0].size(), PacketSize);
        EXPECT_EQ(c.units[1], std::vector<uint8_t>{ReplyAck});
        EXPECT_EQ(c.units[2], std::vector<uint8_t>{0x11});
        EXPECT_EQ(c.units[3].size(), PacketReplySize);
        EXPECT_EQ(c.units[4], std::vector<uint8_t>{ReplyRefuse});
        EXPECT_EQ(c.units[5].size(), 100u);
        EXPECT_EQ(c.cut, (std::vector<bool>{false, false, false, false, false, true}));
    }
}

TEST(CaptureFile, DatagramsAndSerialUnitsReadBackWithAddressesDirectionsAndSpeeds) {
    const std::string path = testing::TempDir() + "capture_file_test.pcapng";
    auto frame = LoginFrame(1, {0x34, 0x12, 0, 0});
    std::array<uint8_t, PacketSize> packet{};
    EncodePacket(frame, packet);
    const Endpoint host{0x7F000001, 40001};
    const Endpoint scale{0x7F0A0002, 5001};
    const uint8_t ack[] = {ReplyAck};
    {
        // The inner scope destroys the capture before the file is read back. Host and scale keep
        // their places in both directions; the direction alone says who sent.
        CaptureFile capture(path, "test");
        capture.Observe({WireChannel::Udp, WireDirection::ToScale, frame, host, scale, 0});
        capture.Observe({WireChannel::Udp, WireDirection::FromScale, ack, host, scale, 0});
        capture.Observe({WireChannel::Serial, WireDirection::ToScale, packet, {}, {}, 19200});
        capture.Observe({WireChannel::Serial, WireDirection::FromScale, ack, {}, {}, 19200});
        capture.ExchangeEnded();
        EXPECT_EQ(capture.Units(), 4u);
    }
    const std::vector<CapturedPacket> packets = ReadPcapng(path);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0].linkType, pcapng::LinkTypeRawIp);
    // A datagram is stored as a raw IP packet, so its record is longer than the frame by the two
    // headers.
    EXPECT_EQ(packets[0].bytes.size(), pcapng::Ipv4HeaderSize + pcapng::UdpHeaderSize + FrameSize);
    EXPECT_EQ(packets[2].linkType, pcapng::LinkTypeSerial);
    // Not strictly less: units observed in quick succession may share a microsecond.
    EXPECT_LE(packets[0].microseconds, packets[3].microseconds);

    const auto request = DecodeCaptured(packets[0], 5001);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, WireKind::Request);
    EXPECT_EQ(request->host, host);
    EXPECT_EQ(request->scale, scale);
    EXPECT_TRUE(request->sumGood);
    EXPECT_EQ(request->frame[3], 0xFF);  // masked
    const auto reply = DecodeCaptured(packets[1], 5001);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, WireKind::Acknowledged);
    EXPECT_EQ(reply->direction, WireDirection::FromScale);

    // Serial bytes carry no addresses or ports, so direction and line speed must come from what
    // the capture stored beside them.
    const auto serialRequest = DecodeCaptured(packets[2], 5001);
    ASSERT_TRUE(serialRequest);
    EXPECT_EQ(serialRequest->direction, WireDirection::ToScale);
    EXPECT_EQ(serialRequest->lineSpeed, 19200);
    EXPECT_TRUE(serialRequest->sumGood);
    EXPECT_EQ(serialRequest->frame[0], 14);
    EXPECT_EQ(serialRequest->frame[3], 0xFF);
    // Tests the one flag only; other bits of the byte may be set as well.
    EXPECT_EQ(packets[2].bytes[pcapng::SerialFlagsOffset] & pcapng::FlagCodeMasked, pcapng::FlagCodeMasked);
    const auto serialReply = DecodeCaptured(packets[3], 5001);
    ASSERT_TRUE(serialReply);
    EXPECT_EQ(serialReply->kind, WireKind::Acknowledged);
    std::remove(path.c_str());
}

TEST(CaptureFile, AnAppendedConnectionIsASecondSectionOfTheSameFile) {
    const std::string path = testing::TempDir() + "capture_append_test.pcapng";
    const uint8_t ack[] = {ReplyAck};
    const Endpoint host{0x7F000001, 40001};
    const Endpoint scale{0x7F0A0002, 5001};
    for (bool append : {false, true}) {
        // Each pass destroys its capture before the next opens the file, and the last one before
        // the reading. The second pass also covers background writing.
        CaptureFile capture(path, "test", CaptureOptions{.append = append, .background = append});
        capture.Observe({WireChannel::Udp, WireDirection::FromScale, ack, host, scale, 0});
    }
    // One packet from each pass; a second open that overwrote the file would leave just one.
    EXPECT_EQ(ReadPcapng(path).size(), 2u);
    std::remove(path.c_str());
}

TEST(PcapngReader, StampsBeyondAnyClockAreHeldAndTheSummaryStillReadsThem) {
    const std::string path = testing::TempDir() + "far_stamps.pcapng";
    std::array<uint8_t, FrameSize> frame{};
    frame[0] = 14;
    frame[1] = 3;
    SealFrame(frame);
    {
        // Uses the writer directly, because the test has to choose the stamps itself.
        PcapngWriter w(path, "test");
        const uint32_t udp = w.AddInterface(pcapng::LinkTypeRawIp, "udp", "");
        // The highest stamp the file can hold for the request, the lowest for its reply.
        std::vector<uint8_t> request(pcapng::Ipv4HeaderSize + pcapng::UdpHeaderSize);
        // Just enough header to be recognised: IPv4 with a 20-byte header, UDP, and the
        // destination port in network order (5001 is 0x13 0x89). The remaining header bytes stay
        // zero.
        request[0] = 0x45;
        request[9] = pcapng::ProtocolUdp;
        request[22] = 5001 >> 8;
        request[23] = 5001 & 0xFF;
        std::vector<uint8_t> reply = request;
        // Swapping source and destination port turns the request's headers into those of a reply
        // from port 5001.
        std::swap(reply[20], reply[22]);
        std::swap(reply[21], reply[23]);
        w.AddPacket(udp, -1, request, frame);
        w.AddPacket(udp, 0, reply, frame);
    }
    const std::vector<CapturedPacket> packets = ReadPcapng(path);
    ASSERT_EQ(packets.size(), 2u);
    // A stamp that wrapped round in a signed number would come out negative.
    EXPECT_GT(packets[0].microseconds, 0);
    EXPECT_EQ(packets[1].microseconds, 0);
    // The reply is stamped long before its request, so the summary has to cope with time running
    // backwards and still give one exchange.
    const CaptureSummary s = SummarizeCapture(packets, SummaryOptions{});
    EXPECT_EQ(s.requests, 1);
    EXPECT_EQ(s.lines.size(), 1u);
    std::remove(path.c_str());
}

TEST(PcapngReader, FilesThatAreNoCapturesAreRefusedWithAReason) {
    const std::string path = testing::TempDir() + "not_a_capture.pcapng";
    // The zero bytes need the count constructor; a literal would end at its first zero.
    const std::vector<std::string> contents = {"", "hello, this is text and no capture at all", std::string(12, '\0')};
    for (const std::string& text : contents) {
        // Mode "wb" empties the file, so no content is left over from the previous case.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        EXPECT_THROW(ReadPcapng(path), CaptureError) << text;
    }
    EXPECT_THROW(ReadPcapng(path + ".missing"), CaptureError);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace kalto
