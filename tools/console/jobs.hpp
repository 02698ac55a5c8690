#pragma once
// Work the pages start on scales (a push of a kept set, with the read-back verification, or a
// comparison of a scale's records with the kept set): one thread per scale, each holding that
// scale's lock, with every scale's step, count and outcome published as it goes.
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tools/console/event_hub.hpp"
#include "tools/console/scale_board.hpp"
#include "tools/console/working_sets.hpp"

namespace kalto::console {

struct JobScale {
    std::size_t index = 0;
    std::string target;
    std::string state = "waiting";  // waiting, running, done, failed
    std::string step;               // "push items", "verify items"
    int64_t done = 0, total = 0;
    std::string detail;                    // the summary, or the error
    std::vector<std::string> differences;  // what the read-back found, the first ones
};

struct Job {
    int id = 0;
    std::string kind;  // push, compare
    std::string set;   // items, hotkeys ...
    std::string user;
    bool verify = false;
    std::string state = "running";  // running, done, failed (some scale failed)
    std::string startedAt;
    std::vector<JobScale> scales;
    uint64_t version = 0;  // counts changes: a page keeps the newest it saw, whichever way it came
};

// What one scale's work came to.
struct ScaleOutcome {
    bool ok = false;
    std::string detail;
    std::vector<std::string> differences;
};
// The work on one logged-in scale; progress tells the pages how it goes. Throws CliError.
using ScaleWork = std::function<ScaleOutcome(cli::ScaleClient& session, cli::Progress& progress)>;

class Jobs {
public:
    Jobs(ScaleBoard& b, EventHub& h) : board(b), hub(h) {}
    ~Jobs();

    // A push or a comparison of a kept set; returns the job's number. The set is prepared
    // (checked) once per settings file before any scale is contacted: throws CliError when that
    // fails.
    int Start(const std::string& kind, WorkingSet& set, const std::vector<std::size_t>& scales, bool verify,
              const std::string& user);
    // Any other work, `workFor(index)` giving each scale's.
    int StartWork(const std::string& kind, const std::string& what, const std::vector<std::size_t>& scales,
                  const std::string& user, const std::function<ScaleWork(std::size_t index)>& workFor);
    nlohmann::json ToJson(int id) const;
    nlohmann::json List() const;
    // Waits for every job's threads (the server stops).
    void JoinAll();

private:
    void RunScale(const std::shared_ptr<Job>& job, std::size_t slot, const ScaleWork& work);
    void Publish(Job& job);  // with the jobs' lock held
    nlohmann::json JobJson(const Job& job) const;

    ScaleBoard& board;
    EventHub& hub;
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Job>> jobs;
    std::vector<std::thread> threads;
};

}  // namespace kalto::console
