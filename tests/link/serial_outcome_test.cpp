// Both channels tell how an exchange ended in the same words: the same misbehaving scale gives
// the same LastOutcome() over UDP and over a serial line.
#include <gtest/gtest.h>

#include "link/corvo_comm.hpp"
#include "support/intervals.hpp"
#include "support/serial_sim.hpp"
#include "support/sim_fixture.hpp"

namespace kalto {
namespace {

// Runs one table of cases through two links, one on UDP and one on a serial port, each with a
// scale of its own. Before each case both scales get the same fault; then the same call goes out
// on both links, and the return value and LastOutcome are compared with the table. The return
// value says only whether the wanted kind of reply came, while LastOutcome also tells refusal,
// silence and a reply of the wrong kind apart.
constexpr uint8_t CmdStore = 11;

struct OutcomeCase {
    const char* name;
    bool request;  // RequestData, else SendCommand
    void (*fault)(sim::Faults&);
    Outcome outcome;
};

void Teach(sim::ScaleSim& scale, const OutcomeCase& c) {
    // The lock is held while the faults change, because the simulator works on its own thread. The
    // reset keeps a case from inheriting the fault before it.
    auto hold = scale.Lock();
    scale.faults = sim::Faults{};
    c.fault(scale.faults);
}

// A simulated scale on each channel and a link to each.
struct BothChannels {
    test::SimScale udpScale;
    test::SerialSimScale serialScale;
    TCorvoComm udp;
    TCorvoComm serial;
    BothChannels() {
        udp.Mode = tmTCPIP;
        udp.Host = udpScale.Address();
        udp.Port = udpScale.Port();
        serial.Mode = tmCOM;
        serial.CommName = serialScale.Port();
        serial.OpenChannel(1, "", 0);
    }
};

TEST(ChannelOutcomes, BothChannelsReportTheSameOutcome) {
    const OutcomeCase cases[] = {
        {"acknowledged command", false, [](sim::Faults&) {}, Outcome::Acknowledged},
        {"data to a request", true, [](sim::Faults&) {}, Outcome::Data},
        {"refusal", false, [](sim::Faults& f) { f.refuseAll = true; }, Outcome::Refused},
        {"refused request", true, [](sim::Faults& f) { f.refuseAll = true; }, Outcome::Refused},
        {"data to a command", false, [](sim::Faults& f) { f.dataForAck = true; }, Outcome::UnexpectedData},
        {"bare acknowledgement to a request", true, [](sim::Faults& f) { f.ackForData = true; },
         Outcome::UnexpectedAcknowledgement},
        {"silence", false, [](sim::Faults& f) { f.silent = true; }, Outcome::NoReply},
        {"silence to a request", true, [](sim::Faults& f) { f.silent = true; }, Outcome::NoReply},
    };
    BothChannels both;
    TCorvoComm& udp = both.udp;
    TCorvoComm& serial = both.serial;
    for (sim::ScaleSim* scale : {&both.udpScale.scale, &both.serialScale.scale}) {
        scale->On(CmdStore, sim::AnyArgument,
                  [](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> { return sim::Reply::Acknowledge(); });
    }
    for (TCorvoComm* link : {&udp, &serial}) {
        link->SetRetryCount(0);
        link->RetryInterval = test::DueReplyIntervalMs;
    }
    EXPECT_EQ(udp.LastOutcome(), Outcome::NoReply) << "before the first exchange";
    EXPECT_EQ(serial.LastOutcome(), Outcome::NoReply) << "before the first exchange";
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Teach(both.udpScale.scale, c);
        Teach(both.serialScale.scale, c);
        const Outcome udpGot = c.request ? udp.RequestData(14, 3) : udp.SendCommand(CmdStore, 0);
        const Outcome serialGot = c.request ? serial.RequestData(14, 3) : serial.SendCommand(CmdStore, 0);
        EXPECT_EQ(udpGot, c.outcome) << "UDP";
        EXPECT_EQ(serialGot, c.outcome) << "serial";
        EXPECT_EQ(udp.LastOutcome(), c.outcome) << "UDP: the last outcome repeats what the call returned";
        EXPECT_EQ(serial.LastOutcome(), c.outcome) << "serial: the last outcome repeats what the call returned";
        // Only what the exchange was sent for counts as done.
        EXPECT_EQ(Ok(udpGot), c.outcome == (c.request ? Outcome::Data : Outcome::Acknowledged));
    }
}

TEST(ChannelOutcomes, ARequestAnsweredOnlyWithAnotherRequestsDataEndsWithUnexpectedData) {
    // The scale answers block 5 with block 6's reply, every attempt: the scale spoke, though not
    // to this request, and the request did not get what it was sent for; a refusal ends the next
    // request at once. The same on both channels.
    constexpr uint8_t CmdBlock = 17;
    BothChannels both;
    for (sim::ScaleSim* scale : {&both.udpScale.scale, &both.serialScale.scale}) {
        scale->On(CmdBlock, 5, [](sim::ScaleSim&, const sim::Request& r) -> std::optional<sim::Reply> {
            sim::Request other = r;
            other.argument = 6;
            const std::array<uint8_t, PayloadSize> payload{0x42};
            sim::Reply reply = sim::Reply::WithPayload(other, payload);
            return reply;
        });
    }
    for (TCorvoComm* link : {&both.udp, &both.serial}) {
        SCOPED_TRACE(link == &both.udp ? "UDP" : "serial");
        link->SetRetryCount(1);
        link->RetryInterval = 300;
        EXPECT_EQ(link->RequestData(CmdBlock, 5, ReplyRule::WholeAnswer()), Outcome::UnexpectedData);
        EXPECT_EQ(link->LastOutcome(), Outcome::UnexpectedData);
        EXPECT_EQ(link->RequestData(CmdBlock, 7, ReplyRule::WholeAnswer()), Outcome::Refused) << "a block it does not hold";
    }
    EXPECT_EQ(both.udpScale.ReceivedCount(), 3u) << "two attempts for the answer that never came, one for the refusal";
}

}  // namespace
}  // namespace kalto
