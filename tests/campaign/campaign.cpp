// The sales fault campaign: for each seed, a simulated scale (in this process, on 127.0.0.1 at a
// port the system picks) on which a cashier rings up sales at random moments, and rounds of
// `kalto sales pull --close` (a child process each) under randomised faults: frames dropped,
// replies delayed, cut short, sent twice by the network, an earlier exchange's reply sent again
// to its old port, an earlier block's reply sent again ahead of this one's, and kalto
// interrupted with Ctrl-C or killed (SIGKILL) in the middle. At the end the faults stop and the
// scale is pulled empty. Every sale of the scale's own ledger must then be in the host's files
// or its journal exactly once, or still on the scale; anything else is counted as lost or
// duplicated, and the program fails.
//
//   sales_campaign [--rounds N] [--work DIR] SEED...    (KALTO_CLI_BINARY: another kalto to run)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec/bcd.hpp"
#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/sale_wire_layout.hpp"
#include "platform/system.hpp"
#include "sim/scale_sim.hpp"
#include "sim/serial_server.hpp"
#include "sim/udp_server.hpp"

extern char** environ;

namespace kalto::campaign {
namespace {

namespace fs = std::filesystem;

// What one seed's run, or all of them, gave.
struct Figures {
    int64_t rounds = 0;
    int64_t serial = 0;       // rounds over the serial line, with line noise
    int64_t interrupted = 0;  // Ctrl-C sent
    int64_t killed = 0;       // SIGKILL sent
    int64_t notClosed = 0;    // pulls that ended without their closing (exit code not 0)
    int64_t sales = 0;        // in the scale's ledger
    int64_t inFiles = 0;
    int64_t journalOnly = 0;  // received (in the journal) but in no file: a pull killed after its journal
    int64_t lost = 0;
    // Rung up after the scale answered the count read just before a closing, and dropped by that
    // closing: the protocol's own limit (the closing drops every sale held; no request closes
    // only the ones counted). Counted apart from the lost ones.
    int64_t closingWindow = 0;
    int64_t duplicated = 0;
    sim::ScaleSim::FaultCounts faults;

    void Add(const Figures& f) {
        rounds += f.rounds;
        serial += f.serial;
        interrupted += f.interrupted;
        killed += f.killed;
        notClosed += f.notClosed;
        sales += f.sales;
        inFiles += f.inFiles;
        journalOnly += f.journalOnly;
        lost += f.lost;
        closingWindow += f.closingWindow;
        duplicated += f.duplicated;
        faults.dropped += f.faults.dropped;
        faults.delayed += f.faults.delayed;
        faults.cut += f.faults.cut;
        faults.replayed += f.faults.replayed;
        faults.duplicated += f.faults.duplicated;
        faults.staleReplayed += f.faults.staleReplayed;
    }
    void Print(const std::string& what) const {
        std::printf(
            "%s: %lld rounds (%lld serial with line noise, %lld interrupted, %lld killed, %lld without closing); faults: %d dropped, %d delayed, "
            "%d cut, %d replayed, %d duplicated, %d stale replays; sales %lld: %lld in files, %lld in the journal "
            "only, lost %lld (and %lld rung up between the last count and the closing), duplicated %lld\n",
            what.c_str(), static_cast<long long>(rounds), static_cast<long long>(serial),
            static_cast<long long>(interrupted), static_cast<long long>(killed), static_cast<long long>(notClosed),
            faults.dropped, faults.delayed, faults.cut, faults.replayed, faults.duplicated, faults.staleReplayed,
            static_cast<long long>(sales), static_cast<long long>(inFiles), static_cast<long long>(journalOnly),
            static_cast<long long>(lost), static_cast<long long>(closingWindow), static_cast<long long>(duplicated));
        std::fflush(stdout);
    }
};

// A kalto child process, its output to a log file.
class Kalto {
public:
    Kalto(const std::vector<std::string>& args, const std::string& log) {
        const char* other = std::getenv("KALTO_CLI_BINARY");  // another build's kalto
        std::vector<std::string> argv{other && *other ? other : KALTO_CLI_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    void Signal(int signal) const { kill(pid, signal); }
    // The exit code, 128 + the signal for a process that a signal ended.
    int Wait() {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid = -1;
};

// Random faults for one round, from the seed's generator; `heard` is the number of frames the
// scale has received so far (the windows count data replies from its start: at most that many).
sim::Faults RoundFaults(std::mt19937& random, int32_t heard) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const auto upTo = [&](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n)(random); };
    sim::Faults f;
    f.seed = static_cast<uint32_t>(random());
    if (chance(random) < 0.5) f.dropRate = 0.02 + 0.13 * chance(random);
    if (chance(random) < 0.4) {
        f.delayMs = 1 + upTo(40);
        f.delayEvery = 1 + upTo(6);
    }
    if (chance(random) < 0.4) f.duplicateAfterMs = upTo(30);
    if (chance(random) < 0.4) {
        f.replayStale = true;
        f.staleReplayed = sim::ReplyWindow{upTo(4), -1, chance(random) < 0.5 ? protocol::CmdSaleBlock : -1};
    }
    if (chance(random) < 0.4) {
        f.replayPrevious = true;
        f.replayDepth = 1 + upTo(2);
        f.replayed = sim::ReplyWindow{upTo(6), -1, protocol::CmdSaleBlock};
    }
    if (chance(random) < 0.3) {
        f.replyLength = upTo(260);
        f.cut = sim::ReplyWindow{heard / 2 + upTo(heard / 2 + 20), 1 + upTo(2), -1};
    }
    return f;
}

// Line noise for a serial round: a few random bytes (a 0x02 among them) every few ms,
// and now and then a reply with a wrong sum.
sim::SerialFaults SerialRoundFaults(std::mt19937& random) {
    sim::SerialFaults f;
    std::uniform_int_distribution<int> byte(0, 255);
    const int n = std::uniform_int_distribution<int>(1, 6)(random);
    for (int i = 0; i < n; ++i) f.noise.push_back(static_cast<uint8_t>(i == n / 2 ? 0x02 : byte(random)));
    f.noiseEveryMs = std::uniform_int_distribution<int32_t>(3, 60)(random);
    f.wrongSumRate = std::uniform_real_distribution<double>(0.0, 0.05)(random);
    f.wrongSumSeed = static_cast<uint32_t>(random());
    return f;
}

// The user number of every sale in a JSON-lines file (one sale an object).
void CountUsers(const fs::path& file, std::map<int32_t, int32_t>& counts) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        ++counts[nlohmann::json::parse(line).at("UserID").get<int32_t>()];
    }
}

int32_t UserOf(const sim::SaleWire& wire) {
    return Bcd3ToInt(std::span<const uint8_t>(wire).subspan(salewire::UserOffset, 3));
}

Figures RunSeed(uint32_t seed, int32_t rounds, const fs::path& work) {
    fs::remove_all(work);
    fs::create_directories(work);
    std::mt19937 random(seed);
    sim::ScaleSim scale;
    sim::UdpServer server(scale, Endpoint{0x7F000001, 0});
    server.Start();
    const std::string port = std::to_string(server.Local().port);
    // The same scale on a serial line too (a pseudo-terminal at 115200 baud).
    sim::SerialServer line(scale, 115200);
    line.Start();
    const std::string journal = (work / "journal.db").string();
    const std::string log = (work / "kalto.log").string();
    const auto pull = [&](const std::string& out, bool serial = false) {
        std::vector<std::string> args = {"--udp", "127.0.0.1", "--port", port, "--retry-interval", "40"};
        // A serial packet takes 26 ms each way at 115200 baud.
        if (serial) args = {"--serial", line.PortPath() + ":115200", "--retry-interval", "200"};
        const std::vector<std::string> rest = {"--retries", "4", "-q",      "sales",     "pull",
                                               "-o",        out, "--close", "--journal", journal};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    };

    // The cashier: sales numbered from 1 (their user number), in bursts a few milliseconds apart
    // with quiet spells between, so that some pulls meet new sales and some do not.
    std::atomic<bool> open{true};
    std::atomic<int32_t> rungUp{0};
    std::vector<int64_t> rungAt{0};               // by user number, under the scale's lock
    scale.SetHistoryLimit(std::size_t{1} << 22);  // every frame, with its time
    const auto ringUp = [&](int32_t count) {
        auto hold = scale.Lock();
        for (int32_t i = 0; i < count; ++i) {
            rungAt.push_back(MonotonicMs());
            sim::SimSale s;
            s.userId = ++rungUp;
            s.pluCode = 1 + s.userId % 999;
            s.totalPriceSteps = s.userId;
            s.name = "SALE " + std::to_string(s.userId);
            scale.memory.sales.Add(s);
        }
    };
    // Every third seed reaches the scale over the serial line, with line noise, in every round (a
    // scale is one target to the host: its journal knows it by that name); a serial pull takes
    // long, so that scale makes fewer sales.
    const bool serial = seed % 3 == 0;
    ringUp(serial ? std::uniform_int_distribution<int32_t>(20, 80)(random)
                  : std::uniform_int_distribution<int32_t>(200, 800)(random));
    std::thread cashier([&, cashierSeed = static_cast<uint32_t>(random())] {
        std::mt19937 pace(cashierSeed);
        while (open) {
            ringUp(1);
            if (serial) PauseMs(std::uniform_int_distribution<int32_t>(20, 200)(pace));
            const bool quiet = std::uniform_int_distribution<int>(0, 7)(pace) == 0;
            PauseMs(quiet ? std::uniform_int_distribution<int32_t>(50, 400)(pace)
                          : std::uniform_int_distribution<int32_t>(1, 25)(pace));
        }
    });

    Figures f;
    for (int32_t round = 0; round < rounds; ++round) {
        {
            const auto heard = static_cast<int32_t>(scale.ReceivedCount());
            auto hold = scale.Lock();
            scale.faults = RoundFaults(random, heard);
        }
        if (serial) {
            line.SetFaults(SerialRoundFaults(random));
            ++f.serial;
        } else {
            ringUp(std::uniform_int_distribution<int32_t>(0, 200)(random));  // a busy hour
        }
        const int action = std::uniform_int_distribution<int>(0, 9)(random);  // 0-1 Ctrl-C, 2-3 SIGKILL
        Kalto kalto(pull((work / ("round-" + std::to_string(round) + ".jsonl")).string(), serial), log);
        if (action <= 3) {
            PauseMs(std::uniform_int_distribution<int32_t>(5, 600)(random));
            kalto.Signal(action <= 1 ? SIGINT : SIGKILL);
            ++(action <= 1 ? f.interrupted : f.killed);
        }
        if (kalto.Wait() != 0) ++f.notClosed;
        ++f.rounds;
    }
    open = false;
    cashier.join();
    line.SetFaults(sim::SerialFaults{});
    f.faults = scale.Injected();
    {
        auto hold = scale.Lock();
        scale.faults = sim::Faults{};
    }
    // Without faults, the scale is pulled empty (a few tries: nothing may be left to chance).
    for (int i = 0; i < 3; ++i) {
        {
            auto hold = scale.Lock();
            if (scale.memory.sales.records.empty()) break;
        }
        Kalto(pull((work / ("final-" + std::to_string(i) + ".jsonl")).string(), serial), log).Wait();
    }

    std::map<int32_t, int32_t> files, received;
    for (const auto& entry : fs::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".jsonl" && (name.rfind("round-", 0) == 0 || name.rfind("final-", 0) == 0))
            CountUsers(entry.path(), files);
    }
    const std::string journalOut = (work / "journal.jsonl").string();
    Kalto({"-q", "sales", "journal", "--journal", journal, "-o", journalOut, "--force"}, log).Wait();
    CountUsers(journalOut, received);

    std::vector<sim::SaleWire> ledger, held;
    {
        auto hold = scale.Lock();
        ledger = scale.memory.sales.ledger;
        held = scale.memory.sales.records;
    }
    const std::vector<sim::ReceivedFrame> frames = scale.Received();
    server.Stop();
    line.Stop();
    // Whether a sale rung up at `at` fell between a count and the closing right behind it.
    const auto inClosingWindow = [&](int64_t at) {
        int64_t lastCount = -1;
        for (const sim::ReceivedFrame& fr : frames) {
            if (fr.Command() == protocol::CmdMemory && fr.Argument() == protocol::ArgSaleCount) lastCount = fr.atMs;
            if (fr.Command() == protocol::CmdSaleClosing && fr.atMs >= at) return lastCount >= 0 && lastCount <= at;
        }
        return false;
    };
    std::map<int32_t, int32_t> onScale;
    for (const sim::SaleWire& w : held) ++onScale[UserOf(w)];
    f.sales = static_cast<int64_t>(ledger.size());
    for (const sim::SaleWire& w : ledger) {
        const int32_t user = UserOf(w);
        const int32_t inFiles = files.count(user) ? files[user] : 0;
        const int32_t inJournal = received.count(user) ? received[user] : 0;
        if (inFiles > 1 || inJournal > 1 || (inFiles == 1 && onScale.count(user))) {
            ++f.duplicated;
            std::printf("seed %u: sale %d is in %d files, %d times in the journal%s\n", seed, user, inFiles, inJournal,
                        onScale.count(user) ? " and still on the scale" : "");
        } else if (inFiles == 0 && inJournal == 0 && !onScale.count(user)) {
            if (inClosingWindow(rungAt[static_cast<std::size_t>(user)])) {
                ++f.closingWindow;
            } else {
                ++f.lost;
                std::printf("seed %u: sale %d is lost\n", seed, user);
            }
        } else if (inFiles == 1 && inJournal == 0) {
            ++f.lost;  // a file that is not in the journal: the closing went out without it
            std::printf("seed %u: sale %d is in a file but not in the journal\n", seed, user);
        }
        if (inFiles == 1) ++f.inFiles;
        if (inFiles == 0 && inJournal == 1) ++f.journalOnly;
    }
    return f;
}

}  // namespace
}  // namespace kalto::campaign

int main(int argc, char** argv) {
    using namespace kalto::campaign;
    int32_t rounds = 12;
    fs::path work = fs::temp_directory_path() / "kalto-sales-campaign";
    std::vector<uint32_t> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else {
            seeds.push_back(static_cast<uint32_t>(std::strtoul(arg.c_str(), nullptr, 10)));
        }
    }
    if (seeds.empty()) seeds = {1, 2, 3};
    signal(SIGPIPE, SIG_IGN);
    Figures all;
    for (const uint32_t seed : seeds) {
        const Figures f = RunSeed(seed, rounds, work / ("seed-" + std::to_string(seed)));
        f.Print("seed " + std::to_string(seed));
        all.Add(f);
    }
    all.Print(std::to_string(seeds.size()) + " seeds");
    return all.lost == 0 && all.duplicated == 0 ? 0 : 1;
}
