#pragma once
// The store's scales as the console sees them: each entry of the scales file with whether it
// answers (and why not), its item count and sale count when known, and its last push and pull.
// A checker logs in to every scale at an interval (all at once, one thread each) and publishes
// the board when anything changed. Work on a scale holds that scale's lock, so a check never
// interleaves with a push; a check skips a scale that is busy.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/console/event_hub.hpp"
#include "tools/kalto/session.hpp"
#include "tools/kalto/target.hpp"

namespace kalto::console {

struct ScaleState {
    std::string state = "unknown";  // unknown, answering, no answer, refused, busy
    std::string reason;             // why it does not answer, in the tool's words
    std::string checkedAt;
    std::optional<int64_t> itemCount;
    std::optional<int32_t> saleCount;
    std::string lastPush, lastPull;  // "2027-01-03T00:20:00Z: 12 items, verified"
    std::string busyWith;            // the job running on it
};

class ScaleBoard {
public:
    ScaleBoard(std::vector<cli::FleetEntry> entries, std::string settingsPath, EventHub& hub);
    ~ScaleBoard();

    std::size_t Count() const { return entries.size(); }
    const cli::TargetSpec& Target(std::size_t i) const { return entries.at(i).target; }
    // The settings file that scale's pushes are checked and sent with.
    std::string SettingsOf(std::size_t i) const;
    // A session's options for scale i: the retry settings of work (checks use short ones).
    cli::SessionOptions OptionsFor(std::size_t i, bool forCheck) const;
    std::timed_mutex& LockOf(std::size_t i) { return *locks.at(i); }
    // Every session to scale i writes what crosses the wire to this pcapng file (empty: none).
    void SetCapture(std::size_t i, const std::string& path);
    std::string CaptureOf(std::size_t i) const;

    nlohmann::json ToJson() const;
    // Changes one scale's state and publishes the board.
    template <typename Change>
    void Update(std::size_t i, Change change) {
        std::lock_guard<std::mutex> lock(mutex);
        change(states.at(i));
        ++version;
        Publish();
    }
    // Records how a session to scale i ended: answering, or the reason it did not.
    void Answered(std::size_t i);
    void Failed(std::size_t i, const cli::CliError& error);

    // Checks every scale now (those not busy), waiting for the round to end.
    void CheckAll();
    // Starts checking every `seconds` (0: never on its own).
    void StartChecking(int seconds);
    void Stop();

private:
    void CheckOne(std::size_t i);
    void Publish();  // with the lock held, so that the hub always gets the newest board
    nlohmann::json Snapshot() const;

    std::vector<cli::FleetEntry> entries;
    std::string settingsPath;
    EventHub& hub;
    std::vector<std::unique_ptr<std::timed_mutex>> locks;
    mutable std::mutex mutex;
    std::vector<ScaleState> states;
    std::vector<std::string> captures;
    uint64_t version = 0;  // counts changes (the pages keep the newest board they saw)
    std::mutex checkRound;
    std::thread checker;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;
};

}  // namespace kalto::console
