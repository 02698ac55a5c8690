// A command waits for its acknowledgement; a data packet that arrives first (a late answer to an
// earlier request) is passed over. The scale here answers with such a packet, as a scale sends
// it (302 bytes, its tail byte 0xFF included), and the acknowledgement right behind it in one
// write: the tail must not be taken for the start of the next reply and swallow the 0x02.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "codec/protocol_commands.hpp"
#include "link/corvo_comm.hpp"
#include "link/frame.hpp"
#include "link/packet.hpp"
#include "platform/pseudo_terminal.hpp"

namespace kalto {
namespace {

// Answers every packet it hears with `reply`, counting the packets.
struct ScriptedScale {
    explicit ScriptedScale(std::vector<uint8_t> answer) : reply(std::move(answer)) {}
    ~ScriptedScale() {
        stopping = true;
        line.Wake();
        worker.join();
    }
    PseudoTerminal line;
    std::vector<uint8_t> reply;
    std::atomic<int> heard{0};
    std::atomic<bool> stopping{false};
    std::thread worker{[this] {
        std::array<uint8_t, PacketSize> packet{};
        std::size_t have = 0;
        while (!stopping) {
            if (!line.WaitReadable(1000)) continue;
            have += line.Read(std::span(packet).subspan(have));
            if (have < PacketSize) continue;
            have = 0;
            ++heard;
            line.Write(reply);
        }
    }};
};

std::vector<uint8_t> DataPacketThenAck(bool withTail) {
    std::array<uint8_t, FrameSize> other{};
    other[FrameCommandOffset] = protocol::CmdSaleBlock;
    SealFrame(other);
    std::vector<uint8_t> bytes(PacketSize);
    EncodePacket(other, bytes);
    if (!withTail) bytes.pop_back();
    bytes.push_back(ReplyAck);
    return bytes;
}

TEST(SerialPassOver, AnAcknowledgementRightBehindAPassedOverPacketIsTaken) {
    for (const bool withTail : {true, false}) {
        ScriptedScale scale(DataPacketThenAck(withTail));
        TCorvoComm link;
        link.Mode = tmCOM;
        link.CommName = scale.line.SlavePath();
        link.RetryInterval = 1000;  // the answer is there at once; a retry would be the fault
        link.SetRetryCount(2);
        link.OpenChannel(1, "", 0);
        EXPECT_TRUE(link.SendCommand(protocol::CmdSaleClosing, 0)) << "tail " << withTail;
        EXPECT_EQ(scale.heard.load(), 1) << "sent once, tail " << withTail;
        EXPECT_EQ(link.LastOutcome(), OutcomeAcknowledged) << "tail " << withTail;
    }
}

}  // namespace
}  // namespace kalto
