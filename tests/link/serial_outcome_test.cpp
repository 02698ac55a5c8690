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
    int32_t outcome;
};

void Teach(sim::ScaleSim& scale, const OutcomeCase& c) {
    // The lock is held while the faults change, because the simulator works on its own thread. The
    // reset keeps a case from inheriting the fault before it.
    auto hold = scale.Lock();
    scale.faults = sim::Faults{};
    c.fault(scale.faults);
}

TEST(ChannelOutcomes, BothChannelsReportTheSameOutcome) {
    const OutcomeCase cases[] = {
        {"acknowledged command", false, [](sim::Faults&) {}, OutcomeAcknowledged},
        {"data to a request", true, [](sim::Faults&) {}, OutcomeData},
        {"refusal", false, [](sim::Faults& f) { f.refuseAll = true; }, OutcomeRefused},
        {"refused request", true, [](sim::Faults& f) { f.refuseAll = true; }, OutcomeRefused},
        {"data to a command", false, [](sim::Faults& f) { f.dataForAck = true; }, OutcomeData},
        {"bare acknowledgement to a request", true, [](sim::Faults& f) { f.ackForData = true; }, OutcomeAcknowledged},
        {"silence", false, [](sim::Faults& f) { f.silent = true; }, OutcomeNoReply},
        {"silence to a request", true, [](sim::Faults& f) { f.silent = true; }, OutcomeNoReply},
    };
    test::SimScale udpScale;
    test::SerialSimScale serialScale;
    for (sim::ScaleSim* scale : {&udpScale.scale, &serialScale.scale}) {
        scale->On(CmdStore, sim::AnyArgument,
                  [](sim::ScaleSim&, const sim::Request&) -> std::optional<sim::Reply> { return sim::Reply::Acknowledge(); });
    }
    TCorvoComm udp;
    udp.Mode = tmTCPIP;
    udp.Host = udpScale.Address();
    udp.Port = udpScale.Port();
    TCorvoComm serial;
    serial.Mode = tmCOM;
    serial.CommName = serialScale.Port();
    // Only the serial link has to be opened; the UDP link works with just Host and Port set.
    serial.OpenChannel(1, "", 0);
    for (TCorvoComm* link : {&udp, &serial}) {
        // With no retries both channels make one attempt. Otherwise the serial one would send a
        // refused request again, where UDP stops.
        link->SetRetryCount(0);
        link->RetryInterval = test::DueReplyIntervalMs;
    }
    EXPECT_EQ(udp.LastOutcome(), OutcomeNoReply) << "before the first exchange";
    EXPECT_EQ(serial.LastOutcome(), OutcomeNoReply) << "before the first exchange";
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Teach(udpScale.scale, c);
        Teach(serialScale.scale, c);
        const bool udpOk = c.request ? udp.RequestData(14, 3) : udp.SendCommand(CmdStore, 0);
        const bool serialOk = c.request ? serial.RequestData(14, 3) : serial.SendCommand(CmdStore, 0);
        // Success depends on the call: OutcomeData is success for RequestData but failure for
        // SendCommand, and OutcomeAcknowledged the other way round.
        const bool wanted = c.outcome == (c.request ? OutcomeData : OutcomeAcknowledged);
        EXPECT_EQ(udpOk, wanted);
        EXPECT_EQ(serialOk, wanted);
        EXPECT_EQ(udp.LastOutcome(), c.outcome) << "UDP";
        EXPECT_EQ(serial.LastOutcome(), c.outcome) << "serial";
    }
}

}  // namespace
}  // namespace kalto
