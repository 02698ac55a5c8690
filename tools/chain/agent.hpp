#pragma once
// The store agent: one connection to the broker (persistent session, last will "offline"),
// the store's job and receipt topics, one worker that runs jobs one after another (the scales
// of one job in parallel), the sales outbox and its publisher.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tools/chain/agent_config.hpp"
#include "tools/chain/file_lock.hpp"
#include "tools/chain/job.hpp"
#include "tools/chain/mqtt_client.hpp"
#include "tools/chain/outbox.hpp"
#include "tools/chain/verified_items.hpp"

namespace kalto::chain {

class Agent {
public:
    // Opens the outbox and reads the secrets; throws ChainError.
    explicit Agent(AgentConfig config);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    void Start();
    // Finishes the running job, reports "offline" and disconnects.
    void Stop();

    // For the operator's log and the tests: jobs run, jobs refused.
    int JobsRun() const { return jobsRun; }
    int JobsRefused() const { return jobsRefused; }
    bool Connected() const { return mqtt->Connected(); }
    // Rounds of the scale check behind the status (the first runs at start).
    int ScaleChecks() const { return scaleChecks; }

private:
    struct WorkItem {
        Job job;
        bool internal = false;  // a timer's sales pull or scale check: no result published
    };
    struct ScaleState {
        bool checked = false;
        bool reachable = false;
        std::string lastError;
    };

    void OnConnected();
    void OnMessage(const std::string& topic, const std::string& payload);
    void OnAcknowledged(int mid);
    void OnReceipt(const std::string& payload);
    void Enqueue(WorkItem item);
    void WorkLoop();
    void TimerLoop();
    void RunJob(const WorkItem& item);
    nlohmann::json RunOnScale(const Job& job, const ScaleEntry& scale);
    // Reports a job not run; a signed one (its id known) also gets a retained result of its own.
    // unverified: the id a job whose signature failed names, only to tell the head office which it was.
    void Refused(const std::string& claimedId, JobRefusal refusal, const std::string& detail,
                 const std::string& unverified = "");
    // The jobs stored in the outbox and not done (a crash or stop in between) go to the queue.
    void ResumeStoredJobs();
    void PublishStatus(bool online);
    // The job's state (delivered, running, cancelled), signed, retained on its state topic.
    void PublishJobState(const std::string& job, const std::string& state, const std::string& detail = "");
    // A cancel from the head office: drops the job it names unless it runs or ran.
    void OnCancel(const Job& cancel);
    void FlushOutbox();

    AgentConfig config;
    KeyRing jobKeys;
    FileLock instance;  // one agent per outbox
    Outbox outbox;
    VerifiedItems verifiedItems;  // each scale's item list as last verified, in the outbox database
    std::unique_ptr<MqttClient> mqtt;

    std::mutex mutex;  // guards the queue, the scale states, the status and the flights
    std::condition_variable wake;
    std::deque<WorkItem> queue;
    std::string runningJob;  // the job the worker runs now (not the timers' own work)
    std::map<std::string, ScaleState> scaleStates;
    nlohmann::json lastJob;
    struct Publication {
        int64_t at = 0;  // steady ms of the last publish
        int copies = 0;  // publishes since the last reconnect
    };
    bool Flying(const std::string& batch) const;   // published, no acknowledgement yet
    std::map<int, std::string> inFlight;           // message id -> batch id
    std::map<std::string, Publication> published;  // batch id -> its last publish, until its receipt
    bool flushWanted = false;
    std::atomic<bool> stopping{false};
    std::atomic<int> jobsRun{0};
    std::atomic<int> jobsRefused{0};
    std::atomic<int> scaleChecks{0};
    std::thread worker;
    std::thread timer;
};

}  // namespace kalto::chain
