/*
 * Plays the scale's end of a serial line on one worker thread. Serve gathers bytes into packets
 * and sends line noise between them; OnPacket decodes a packet, notes its arrival and has the
 * ScaleSim answer it. WireBytes then turns the reply into bytes, with the faults that alter them,
 * and Send writes them out in chunks. The mutex guards what other threads may set or read
 * meanwhile, and it is released before calls into the scale, pauses and writes.
 */
#include "sim/serial_server.hpp"

#include <algorithm>

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "link/baud_table.hpp"
#include "link/packet.hpp"
#include "platform/system.hpp"

namespace kalto::sim {
namespace {

// Also bounds how late new noise starts, because SetFaults does not wake the worker.
constexpr int32_t IdleWaitMs = 1000;  // Stop() wakes the wait at once
constexpr uint8_t Filler = 0x80;      // never a control byte, never XON or XOFF

}  // namespace

SerialServer::SerialServer(ScaleSim& s, int32_t speed) : scale(s), listenSpeed(speed) {}

SerialServer::~SerialServer() { Stop(); }

void SerialServer::Start() {
    // Clearing the flag allows a new start after Stop. No worker may be running at this point:
    // assigning over a joinable std::thread terminates the program.
    stopping = false;
    worker = std::thread([this] { Serve(); });
}

void SerialServer::Stop() {
    // Makes Stop harmless before Start or when called twice, as happens when the destructor
    // follows an explicit Stop.
    if (!worker.joinable()) return;
    // Set before the wake, or the worker could wake, find the flag still clear and wait again.
    stopping = true;
    line.Wake();
    worker.join();
}

int32_t SerialServer::ListenSpeed() {
    std::lock_guard<std::mutex> hold(mutex);
    return listenSpeed;
}

void SerialServer::SetListenSpeed(int32_t baud) {
    std::lock_guard<std::mutex> hold(mutex);
    listenSpeed = baud;
}

void SerialServer::SetFaults(SerialFaults f) {
    std::lock_guard<std::mutex> hold(mutex);
    faults = std::move(f);
}

std::vector<SerialArrival> SerialServer::Arrivals() {
    std::lock_guard<std::mutex> hold(mutex);
    return arrivals;
}

std::vector<int32_t> SerialServer::ArrivalSpeeds() {
    std::vector<int32_t> speeds;
    // Goes through Arrivals for its copy and takes no lock here, because the mutex is not
    // recursive.
    for (const SerialArrival& a : Arrivals()) speeds.push_back(a.lineSpeed);
    return speeds;
}

void SerialServer::ClearArrivals() {
    std::lock_guard<std::mutex> hold(mutex);
    arrivals.clear();
}

void SerialServer::Serve() {
    std::array<uint8_t, 1024> chunk{};
    std::array<uint8_t, PacketSize> packet{};
    // The packet state lives outside the read loop, since a packet may be split over several
    // reads.
    std::size_t have = 0;
    bool inPacket = false;
    int64_t nextNoiseMs = 0;
    while (!stopping) {
        // A wait that ends without data comes back here, which checks for a stop and sends noise
        // that has fallen due.
        if (!line.WaitReadable(NoiseDue(nextNoiseMs))) continue;
        const std::size_t n = line.Read(chunk);
        std::size_t observed = 0;  // bytes of the chunk shown to the observer
        for (std::size_t i = 0; i < n && !stopping; ++i) {
            const uint8_t b = chunk[i];
            // A start byte never occurs inside a packet: it always begins a new one.
            if (b == PacketStart) {
                inPacket = true;
                // Drops whatever an unfinished packet had gathered, so the line recovers after a
                // packet that was cut short.
                have = 0;
            }
            // Bytes outside a packet are ignored here but still reach the observer.
            if (!inPacket) continue;
            packet[have++] = b;
            if (have == PacketSize) {
                inPacket = false;
                // The packet is on the record before its answer.
                Observe(WireDirection::ToScale, std::span<const uint8_t>(chunk).subspan(observed, i + 1 - observed));
                // Marks how far the chunk has been shown. If five bytes follow a packet, the
                // packet is shown above and the five after the loop or with the next full packet.
                observed = i + 1;
                OnPacket(packet);
                // Comes after OnPacket, so the replies are observed before the exchange is closed.
                if (wire) wire->ExchangeEnded();
            }
        }
        Observe(WireDirection::ToScale, std::span<const uint8_t>(chunk).subspan(observed, n - observed));
    }
}

int32_t SerialServer::NoiseDue(int64_t& nextNoiseMs) {
    std::vector<uint8_t> noise;
    int32_t every = 0;
    {
        // Copied out so that the write below happens without the mutex.
        std::lock_guard<std::mutex> hold(mutex);
        noise = faults.noise;
        every = faults.noiseEveryMs;
    }
    if (every <= 0 || noise.empty()) return IdleWaitMs;
    const int64_t now = MonotonicMs();
    if (now >= nextNoiseMs) {
        line.Write(noise);
        Observe(WireDirection::FromScale, noise);
        // Counted from now rather than from the missed due time, so a late round is not followed
        // by a burst to catch up.
        nextNoiseMs = now + every;
    }
    return static_cast<int32_t>(std::max<int64_t>(nextNoiseMs - now, 1));
}

void SerialServer::Observe(WireDirection direction, std::span<const uint8_t> bytes) {
    if (wire && !bytes.empty()) wire->Observe({WireChannel::Serial, direction, bytes, {}, {}, line.LineSpeed()});
}

void SerialServer::OnPacket(std::span<const uint8_t> packet) {
    std::array<uint8_t, FrameSize> frame{};
    const bool sumError = DecodePacket(packet, frame);
    SerialArrival arrival{MonotonicMs(), line.LineSpeed(), false, frame[0], static_cast<uint16_t>(frame[1] | (frame[2] << 8))};
    SerialFaults now;
    {
        std::lock_guard<std::mutex> hold(mutex);
        // DecodePacket reports a bad sum as true. The arrival is stored either way, so packets the
        // scale could not hear are listed as well.
        arrival.heard = !sumError && arrival.lineSpeed == listenSpeed;
        arrivals.push_back(arrival);
        // One copy serves the rest of this exchange, so a SetFaults during a pause does not change
        // its timing or chunks halfway.
        now = faults;
    }
    // ShouldDrop is not asked about an unheard packet, which therefore uses up none of dropFirst.
    if (!arrival.heard || scale.ShouldDrop()) {
        scale.LogDropped(frame, Endpoint{});
        return;
    }
    const Reply reply = scale.Answer(frame, Endpoint{});
    // Checked after Answer, so the scale has carried out the command although the host never gets
    // a reply.
    if (now.hangUpOnFrame) {
        // The far end goes away instead of answering.
        line.CloseMaster();
        return;
    }
    if (reply.kind == Reply::None) return;
    ScaleSim::DataReplyPlan plan;
    // Asked once per data reply, because each call moves the counters and the replay memory on.
    if (reply.kind == Reply::Data) plan = scale.PlanDataReply(reply);
    // Built before the pauses, since the line time depends on the length of the reply.
    std::vector<uint8_t> bytes = WireBytes(reply);
    if (const int32_t delay = scale.NextDelayMs(); delay > 0) PauseMs(delay);
    if (now.lineTime) {
        // Ten bits a byte: 96 bytes both ways at 9600 baud are 960 bits, or 100 ms. The divisor is
        // kept at 1 or more in case the line reports speed 0.
        const int64_t bits = static_cast<int64_t>(packet.size() + bytes.size()) * 10;
        PauseMs(static_cast<int32_t>(bits * 1000 / std::max<int32_t>(arrival.lineSpeed, 1)));
    }
    // An acknowledged login moves the scale to the speed it asked for. The move is made before
    // the acknowledgement goes out: a host that has its answer finds the scale at the new speed
    // (this thread hears the next packet only after the send anyway).
    if (reply.kind == Reply::Ack && arrival.command == protocol::CmdMemory && arrival.argument == protocol::ArgLogin) {
        int32_t code = 0;
        {
            auto hold = scale.Lock();
            code = scale.loginSpeedCode;
        }
        // A code outside the table, or -1 for no login yet, leaves the speed as it is.
        if (code >= 0 && static_cast<std::size_t>(code) < BaudTable.size()) {
            SetListenSpeed(BaudTable[static_cast<std::size_t>(code)]);
        }
    }
    // Default faults, so these bytes go out in one piece and the chunk sizes apply to the replies
    // alone.
    if (!now.leadingBytes.empty()) Send(now.leadingBytes, SerialFaults{});
    // Encoded only now, after the current reply, so it counts separately for the wrong sum faults:
    // with one wrong reply left, the current reply takes it.
    if (plan.replayFirst) Send(WireBytes(*plan.replayFirst), now);
    Send(bytes, now);
}

std::vector<uint8_t> SerialServer::WireBytes(const Reply& reply) {
    std::lock_guard<std::mutex> hold(mutex);
    if (reply.kind == Reply::None) return {};
    if (reply.kind != Reply::Data) {
        std::vector<uint8_t> bytes{reply.kind == Reply::Ack ? ReplyAck : ReplyRefuse};
        bytes.insert(bytes.end(), faults.controlTrailer.begin(), faults.controlTrailer.end());
        return bytes;
    }
    std::vector<uint8_t> bytes(PacketSize);
    EncodePacket(reply.frame, bytes);
    bool wrong = faults.wrongSumReplies != 0;
    if (wrong) {
        // Only a positive number counts down; -1 stays and spoils every data reply. While this
        // fault is active, the random one draws nothing.
        if (faults.wrongSumReplies > 0) --faults.wrongSumReplies;
    } else if (faults.wrongSumRate > 0.0) {
        if (wrongSumSeededWith != faults.wrongSumSeed) {
            wrongSumRandom.seed(faults.wrongSumSeed);
            wrongSumSeededWith = faults.wrongSumSeed;
        }
        wrong = std::uniform_real_distribution<double>(0.0, 1.0)(wrongSumRandom) < faults.wrongSumRate;
    }
    if (wrong) {
        // Flipped after encoding, so the sum in the packet no longer fits its data.
        bytes[1] ^= 0x01;  // one data bit of frame byte 0
        ++wrongSumSent;
    }
    if (faults.packetLength >= 0) bytes.resize(static_cast<std::size_t>(faults.packetLength), Filler);
    // Applied after the cut: packetLength 10 with burstLength 64 sends 10 packet bytes and 54 of
    // filler.
    if (faults.burstLength > bytes.size()) bytes.resize(faults.burstLength, Filler);
    return bytes;
}

void SerialServer::Send(std::span<const uint8_t> bytes, const SerialFaults& f) {
    std::size_t at = 0;
    // Chunks of 3 and 4 split ten bytes into 3, 4 and a final 3, with a gap after each of the
    // first two. No gap follows the last byte.
    for (const std::size_t size : f.chunks) {
        if (at >= bytes.size()) break;
        const std::size_t n = std::min(size, bytes.size() - at);
        line.Write(bytes.subspan(at, n));
        Observe(WireDirection::FromScale, bytes.subspan(at, n));
        at += n;
        if (at < bytes.size()) PauseMs(f.chunkGapMs);
    }
    if (at < bytes.size()) {
        line.Write(bytes.subspan(at));
        Observe(WireDirection::FromScale, bytes.subspan(at));
    }
}

int32_t SerialServer::WrongSumRepliesSent() {
    std::lock_guard<std::mutex> hold(mutex);
    return wrongSumSent;
}

}  // namespace kalto::sim
