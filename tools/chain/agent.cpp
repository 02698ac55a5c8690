/*
 * Runs the jobs a head office sends over MQTT on one store's scales and delivers sales batches
 * until each is receipted. Three kinds of thread meet here: the connection's handlers check and
 * store jobs and queue them, one worker runs them in turn, and a timer adds routine checks and
 * sales pulls and sends the outbox. The queue, the running job, the in-flight and published
 * batches, the scale states and the flush request are shared under one mutex, and a condition
 * variable wakes both loops. That mutex is not recursive, so methods that lock it must be called
 * without it. What must outlive a restart is in the outbox; the rest is only in memory.
 */
#include "tools/chain/agent.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>

#include "kaltodrv.h"
#include "tools/chain/chain_error.hpp"
#include "tools/chain/chain_log.hpp"
#include "tools/chain/batch.hpp"
#include "tools/chain/items_push.hpp"
#include "tools/chain/job_state.hpp"
#include "tools/chain/receipt.hpp"
#include "tools/chain/sales_collector.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

namespace {

// Only differences between two readings mean anything; a corrected wall clock cannot shorten or
// stretch a wait.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A batch whose acknowledgement has not come this long after its publish goes out again (the
// library resends on reconnect by itself; this covers a session the broker lost).
constexpr int64_t RepublishAfterMs = 60000;
// An acknowledged batch without its receipt goes out again after the configured wait, then
// after twice, four and eight times that (a head office away for days gets a copy every eight
// waits, not a flood).
constexpr int MaxReceiptWaitDoublings = 3;
// Ready batches handed to the connection at once; the rest follow as acknowledgements come.
constexpr int MaxBatchesInFlight = 50;

// How a result ended, as the head office reads it: ok, the public result code (0 when done) and,
// for a failure, its text.
void PutOutcome(nlohmann::json& result, const std::optional<ScaleFailure>& failure) {
    result["ok"] = !failure;
    result["code"] = failure ? failure->code : 0;
    if (failure) result["error"] = failure->text;
}

}  // namespace

// The later members read config because config_ has been moved from by then. Members are built in
// the order the class declares them, whatever the order written here, so config has to stay
// declared ahead of those that use it.
Agent::Agent(AgentConfig config_)
    : config(std::move(config_)),
      jobKeys(ReadKeyRing(config.jobKeyFile)),
      instance(config.outboxPath + ".lock", "agent uses the outbox " + config.outboxPath),
      outbox(config.outboxPath, config.store),
      verifiedItems(config.outboxPath) {
    for (const auto& s : config.scales) scaleStates[s.name] = ScaleState{};
    // The last will: the broker publishes it by itself when the connection breaks without a proper
    // disconnect. It uses the status topic, so it takes the place of the last "online" status.
    const std::string offline = nlohmann::json{{"store", config.store}, {"online", false}}.dump();
    // The handlers keep a plain pointer to this agent and run on the connection's thread, so the
    // connection must be stopped before the agent's members go away.
    MqttHandlers h;
    h.connected = [this] { OnConnected(); };
    h.message = [this](const std::string& topic, const std::string& payload, bool) { OnMessage(topic, payload); };
    h.acknowledged = [this](int mid) { OnAcknowledged(mid); };
    mqtt = std::make_unique<MqttClient>(config.broker, config.broker.clientId, false,
                                        LastWill{StatusTopic(config.store), offline, true}, std::move(h));
}

// Destroying a std::thread that is still joinable ends the process, so the threads are joined here
// if nobody called Stop.
Agent::~Agent() { Stop(); }

// A second Start needs a Stop in between: assigning to a std::thread that is still joinable ends
// the process. Stored jobs are queued before the connection starts, so they stand ahead of jobs
// that arrive now.
void Agent::Start() {
    stopping = false;
    ResumeStoredJobs();
    worker = std::thread([this] { WorkLoop(); });
    timer = std::thread([this] { TimerLoop(); });
    mqtt->Start();
    Log("agent " + config.store + ": started with " + std::to_string(config.scales.size()) + " scales, " +
        std::to_string(outbox.Count()) + " batches in the outbox, " + JobKindName(JobKind::SalesPull) + " every " +
        std::to_string(config.salesEverySeconds) + " s");
}

void Agent::Stop() {
    // Never started, or stopped already: this makes the destructor's call harmless after an
    // explicit Stop.
    if (!worker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    // Waits for the job in progress to finish; jobs still queued are not begun. The connection is
    // stopped after both joins because the worker and the timer publish through it.
    worker.join();
    timer.join();
    // A proper disconnect makes the broker discard the last will, so the offline status has to be
    // sent here.
    if (mqtt->LinkUp()) PublishStatus(false);
    mqtt->Stop();
    Log("agent " + config.store + ": stopped");
}

// Runs at every connect, also after a lost link. A batch whose published entry is dropped here
// counts as never sent: the next flush sends it at once, and its receipt waits start again from
// the shortest.
void Agent::OnConnected() {
    mqtt->Subscribe(JobTopic(config.store), 1);
    mqtt->Subscribe(ReceiptTopic(config.store), 1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Every batch without its receipt goes out again now (a broker that restarted may have
        // lost what it acknowledged); what is in flight the library sends again itself.
        std::erase_if(published, [&](const auto& entry) { return !Flying(entry.first); });
        flushWanted = true;
    }
    wake.notify_all();
    PublishStatus(true);
    Log("agent " + config.store + ": connected to " + config.broker.host + ":" + std::to_string(config.broker.port));
}

// Decides the fate of one message: a receipt, a refusal, a cancel or a queued job. The checks go
// from signature and content through expiry to the outbox's duplicate and sequence test, so a job
// that fails an early check never reaches AcceptJob.
void Agent::OnMessage(const std::string& topic, const std::string& payload) {
    if (topic == ReceiptTopic(config.store)) {
        OnReceipt(payload);
        return;
    }
    if (topic != JobTopic(config.store)) return;
    DecodedJob d = DecodeJob(payload, jobKeys, config.store);
    if (d.refusal != JobRefusal::None) {
        // The id out of a payload with a bad signature is passed separately, so that Refused
        // reports it only as claimed and publishes no result under it.
        Refused(d.job.id, d.refusal, d.detail, d.refusal == JobRefusal::BadSignature ? UnverifiedJobId(payload) : "");
        return;
    }
    if (JobExpired(d.job, UtcNow())) {
        Refused(d.job.id, JobRefusal::Expired, "it expired at " + d.job.expires);
        return;
    }
    // Stored before this handler returns, so before the connection acknowledges it to the
    // broker: a crash from here on finds it in the outbox.
    Outbox::JobArrival arrival;
    try {
        arrival = outbox.AcceptJob(d.job.id, d.job.seq, payload);
    } catch (const ChainError& e) {
        Refused(d.job.id, JobRefusal::OutboxUnreadable, std::string("outbox: ") + e.what());
        return;
    }
    switch (arrival) {
        case Outbox::JobArrival::Seen: Log("job " + d.job.id + ": already here, redelivery ignored"); return;
        case Outbox::JobArrival::OutOfOrder:
            Refused(d.job.id, JobRefusal::OutOfOrder,
                    "sequence " + std::to_string(d.job.seq) + " is not above the last accepted, " +
                        std::to_string(outbox.JobHighWater()));
            return;
        case Outbox::JobArrival::Accepted: break;
    }
    // A cancel is handled right here, not queued: behind the job it names it would come too late.
    if (d.job.kind == JobKind::Cancel) {
        OnCancel(d.job);
        return;
    }
    // Published before the job is queued, because the worker may publish "running" as soon as it
    // is.
    PublishJobState(d.job.id, "delivered");
    Enqueue(WorkItem{std::move(d.job), false});
}

// Settles a cancel in one of three ways: a job still queued is taken out, a running one is left
// alone, and for any other the outbox tells whether it was seen before ("done") or is yet to come
// ("cancelled" in advance). Called from the connection's handler and, at start, from
// ResumeStoredJobs.
void Agent::OnCancel(const Job& cancel) {
    std::string outcome;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto queued = std::find_if(queue.begin(), queue.end(),
                                         [&](const WorkItem& w) { return !w.internal && w.job.id == cancel.cancels; });
        if (queued != queue.end()) {
            queue.erase(queued);
            outcome = "cancelled";
        } else if (runningJob == cancel.cancels) {
            outcome = "running";
        }
    }
    try {
        // Not queued and not running. RunJob marks a job seen before the worker clears runningJob,
        // so a job that has just finished is found here and not taken for one yet to come.
        if (outcome.empty()) outcome = outbox.JobSeen(cancel.cancels) ? "done" : "cancelled";
        // A cancelled job is never run, also when it arrives later or after a restart.
        if (outcome == "cancelled") outbox.MarkJobSeen(cancel.cancels);
        outbox.MarkJobSeen(cancel.id);
    } catch (const ChainError& e) {
        Log(std::string("outbox: ") + e.what() + " (cancel " + cancel.id + ")");
        outcome = "not cancelled: the outbox cannot be written";
    }
    // An empty text stands for success from here on; any other text becomes the error of the
    // cancel's own result.
    const std::string text = outcome == "cancelled" ? ""
                             : outcome == "running" ? "it is running: not cancelled"
                             : outcome == "done"    ? "it ran already (or was refused): nothing to cancel"
                                                    : outcome;
    Log("job " + cancel.cancels + ": " + (text.empty() ? "cancelled by " + cancel.id : text));
    nlohmann::json r = {{"job", cancel.id},          {"store", config.store},
                        {"scale", WholeJob},         {"kind", JobKindName(cancel.kind)},
                        {"cancels", cancel.cancels}, {"at", UtcNow()}};
    PutOutcome(r, text.empty() ? std::nullopt : std::optional(ScaleFailure{KALTO_ERR_BAD_ARGUMENT, text}));
    mqtt->Publish(ResultTopic(config.store, cancel.id, WholeJob), r.dump(), 1, true);
    if (!text.empty()) return;
    // The cancelled job's own result: `hq results` shows it cancelled.
    nlohmann::json cancelled = {{"job", cancel.cancels}, {"store", config.store}, {"scale", WholeJob}, {"at", UtcNow()}};
    PutOutcome(cancelled, ScaleFailure{KALTO_ERR_ABORTED, "cancelled: by the head office (" + cancel.id + ")"});
    mqtt->Publish(ResultTopic(config.store, cancel.cancels, WholeJob), cancelled.dump(), 1, true);
    PublishJobState(cancel.cancels, "cancelled", "by " + cancel.id);
}

void Agent::PublishJobState(const std::string& job, const std::string& state, const std::string& detail) {
    mqtt->Publish(StateTopic(config.store, job),
                  EncodeJobState(JobStateReport{config.store, job, state, UtcNow(), detail}, jobKeys.Signing()), 1, true);
}

// Queues again what was accepted but not marked seen before the last stop. Signatures are checked
// anew with the present keys; expiry is left to RunJob, which tests it just before running.
void Agent::ResumeStoredJobs() {
    std::vector<std::pair<std::string, std::string>> stored;
    try {
        stored = outbox.PendingJobs();
    } catch (const ChainError& e) {
        Log(std::string("outbox: ") + e.what() + " (stored jobs cannot be read)");
        return;
    }
    for (const auto& [id, payload] : stored) {
        DecodedJob d = DecodeJob(payload, jobKeys, config.store);
        if (d.refusal != JobRefusal::None) {
            // The key changed since it came: it does not run.
            try {
                outbox.MarkJobSeen(id);
            } catch (const ChainError&) {
            }
            Refused(id, d.refusal, d.detail + " (a stored job)");
            continue;
        }
        if (d.job.kind == JobKind::Cancel) {
            OnCancel(d.job);
            continue;
        }
        Log("job " + id + ": stored before a restart, runs now");
        Enqueue(WorkItem{std::move(d.job), false});
    }
}

// Turns a message id back into its batch. Removing the batch's entries frees room under the
// in-flight limit, hence the flush request, but its published entry stays: from now on FlushOutbox
// measures the receipt wait from it.
void Agent::OnAcknowledged(int mid) {
    std::string batch;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Acknowledgements of statuses and results have no batch.
        const auto it = inFlight.find(mid);
        if (it == inFlight.end()) return;
        batch = it->second;
        // A batch sent again has two message ids: either acknowledgement settles it.
        std::erase_if(inFlight, [&](const auto& entry) { return entry.second == batch; });
        flushWanted = true;
    }
    // The broker has the batch; it stays in the outbox until the head office's receipt.
    try {
        outbox.MarkSent(batch);
    } catch (const ChainError& e) {
        Log(std::string("outbox: ") + e.what());
    }
    wake.notify_all();
}

// A receipt can overtake the broker's acknowledgement. The in-flight entries are therefore removed
// here too, and the late acknowledgement then finds no batch and is ignored.
void Agent::OnReceipt(const std::string& payload) {
    const auto batch = ReceiptBatch(payload, jobKeys, config.store);
    if (!batch) {
        Log("a receipt not signed for this store was ignored");
        return;
    }
    // The head office has the batch's file: only now does it leave the outbox.
    try {
        outbox.Receipted(*batch);
    } catch (const ChainError& e) {
        // It stays and goes out again; the head office drops the copy and sends a receipt again.
        Log(std::string("outbox: ") + e.what());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::erase_if(inFlight, [&](const auto& entry) { return entry.second == *batch; });
        published.erase(*batch);
        flushWanted = true;
    }
    wake.notify_all();
}

// The caller must hold the mutex. The linear search is short: FlushOutbox lets no more than 50
// entries in.
bool Agent::Flying(const std::string& batch) const {
    for (const auto& [mid, id] : inFlight)
        if (id == batch) return true;
    return false;
}

// Takes the mutex itself, so code that already holds it, such as TimerLoop, has to push to the
// queue directly.
void Agent::Enqueue(WorkItem item) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(item));
    }
    wake.notify_all();
}

// The only thread that runs jobs, so they go one at a time in queue order. The stop flag is tested
// before the queue, so stopping does not wait for a backlog.
void Agent::WorkLoop() {
    for (;;) {
        WorkItem item;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) return;
            item = std::move(queue.front());
            queue.pop_front();
            // Under the same lock as the queue: a cancel finds the job either queued or running.
            if (!item.internal) runningJob = item.job.id;
        }
        try {
            RunJob(item);
        } catch (const std::exception& e) {
            // One job's failure never ends the agent.
            Log("job " + item.job.id + ": " + e.what());
        }
        std::lock_guard<std::mutex> lock(mutex);
        runningJob.clear();
    }
}

// Holds the mutex except while it waits or flushes. The first status check is due at once, the
// first sales pull after one full period; with a period of 0 or less the due time is INT64_MAX and
// never comes.
void Agent::TimerLoop() {
    int64_t nextSales = config.salesEverySeconds > 0 ? SteadyMs() + config.salesEverySeconds * 1000LL : INT64_MAX;
    int64_t nextStatus = SteadyMs();
    int64_t nextFlush = SteadyMs();
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        const int64_t now = SteadyMs();
        // The timers' own work goes through the job queue, so it never overlaps a job.
        auto due = [&](int64_t& next, int everySeconds, JobKind kind) {
            if (now < next) return;
            // Moved on before the test below, so a tick that finds its predecessor still queued is
            // skipped, not made up later. Counting from now also keeps a late loop from firing
            // several times in a row.
            next = now + everySeconds * 1000LL;
            // One of a timer's jobs waits at a time: checks slower than their period (a silent
            // scale) would pile up ahead of the head office's jobs, and without end.
            if (std::any_of(queue.begin(), queue.end(), [&](const WorkItem& w) { return w.internal && w.job.kind == kind; }))
                return;
            Job internal;
            internal.kind = kind;
            queue.push_back(WorkItem{internal, true});
            wake.notify_all();
        };
        due(nextStatus, config.statusEverySeconds, JobKind::Ping);
        due(nextSales, config.salesEverySeconds, JobKind::SalesPull);
        if (flushWanted || now >= nextFlush) {
            // Cleared before the unlock: an acknowledgement or receipt during the flush sets it
            // again and the next pass flushes once more. Cleared afterwards, that request would be
            // lost.
            flushWanted = false;
            nextFlush = now + 5000;
            // FlushOutbox locks the mutex itself, and handlers and worker can go on while it
            // encodes and publishes.
            lock.unlock();
            try {
                FlushOutbox();
            } catch (const std::exception& e) {
                Log(std::string("outbox: ") + e.what());
            }
            lock.lock();
            continue;
        }
        // Wakes at least once a second to compare the due times, so a timer can fire up to about a
        // second late.
        wake.wait_for(lock, std::chrono::milliseconds(1000), [this] { return stopping || flushWanted; });
    }
}

// Sends the batches that are due and skips those still waiting. Without a published entry a batch
// is due now; in flight, it is due 60 s after its last publish; acknowledged, after the growing
// receipt wait. Runs on the timer thread.
void Agent::FlushOutbox() {
    if (!mqtt->LinkUp()) return;
    std::vector<SalesBatch> ready;
    try {
        // Up to 200 are read though only 50 may fly, since batches that merely wait for a receipt
        // are passed over below and would otherwise hide the ones behind them.
        ready = outbox.Ready(MaxBatchesInFlight * 4);
    } catch (const ChainError& e) {
        Log(std::string("outbox: ") + e.what());
        return;
    }
    const int64_t now = SteadyMs();
    for (const auto& b : ready) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (static_cast<int>(inFlight.size()) >= MaxBatchesInFlight) return;
            const auto last = published.find(b.id);
            if (last != published.end()) {
                // With receiptWaitSeconds at 600 the waits after the first, second and third copy
                // are 600, 1200 and 2400 s, and 4800 s after the fourth and every later one, where
                // the doubling is capped at 3.
                const int64_t receiptWait = config.receiptWaitSeconds * 1000LL
                                            << std::min(last->second.copies - 1, MaxReceiptWaitDoublings);
                if (now - last->second.at < (Flying(b.id) ? RepublishAfterMs : receiptWait)) continue;
            }
        }
        const std::string payload = EncodeBatch(config.store, outbox.Id(), b, jobKeys.Signing());
        // Held across the publish, so the acknowledgement (on the connection's thread) finds the
        // message id already noted.
        std::lock_guard<std::mutex> lock(mutex);
        const int mid = mqtt->Publish(SalesTopic(config.store), payload, 1, false);
        // Nothing has been noted for this batch yet, so it is still due and the next flush tries
        // it again.
        if (mid < 0) return;
        inFlight[mid] = b.id;
        auto& p = published[b.id];
        p.at = now;
        ++p.copies;
    }
}

// Reports a refused job to the log, to the store's common refusal topic and, when its id is known,
// as that job's own result. Must be called without the mutex, which PublishStatus takes at the
// end.
void Agent::Refused(const std::string& claimedId, JobRefusal refusal, const std::string& detail,
                    const std::string& unverified) {
    ++jobsRefused;
    Log("job " + (claimedId.empty() ? std::string("?") : claimedId) + " refused: " + JobRefusalText(refusal) + " (" +
        detail + ")");
    nlohmann::json report = {{"store", config.store}, {"job", claimedId}, {"ok", false}, {"error", JobRefusalText(refusal)},
                             {"detail", detail},      {"at", UtcNow()}};
    if (!unverified.empty()) report["claimed"] = unverified;
    mqtt->Publish(ResultTopic(config.store, "_refused", WholeJob), report.dump(), 1, false);
    if (!claimedId.empty()) {
        // The id was signed: `hq results JOB` shows the refusal as the job's result.
        nlohmann::json result = report;
        result["scale"] = WholeJob;
        PutOutcome(result, ScaleFailure{KALTO_ERR_BAD_ARGUMENT, std::string("refused: ") + JobRefusalText(refusal)});
        mqtt->Publish(ResultTopic(config.store, claimedId, WholeJob), result.dump(), 1, true);
    }
    // The status carries the count of refusals, which has just changed.
    PublishStatus(true);
}

// Does one job on one scale and returns the result to publish. Calls for different scales run at
// the same time, so what they share, the scale states and the flush request, is touched only under
// the mutex. A scale that cannot be opened skips the switch but still gets a result and a state.
nlohmann::json Agent::RunOnScale(const Job& job, const ScaleEntry& scale) {
    nlohmann::json r = {{"job", job.id}, {"store", config.store}, {"scale", scale.name}, {"kind", JobKindName(job.kind)}};
    std::optional<ScaleFailure> failure;
    auto opened = OpenScale(scale);
    if (!opened) failure = opened.Failure();
    if (opened) {
        ScalePort& session = **opened;
        switch (job.kind) {
            case JobKind::SalesPull: {
                const CollectResult c = CollectSales(session, outbox, scale.name);
                failure = c.failure;
                r["count"] = c.records;
                r["batch"] = c.batchId;
                r["closed"] = c.closed;
                // Only a pull that produced a batch asks for a flush; the timer thread does the
                // sending.
                if (!c.batchId.empty()) {
                    std::lock_guard<std::mutex> lock(mutex);
                    flushWanted = true;
                }
                wake.notify_all();
                break;
            }
            case JobKind::ItemsPull: {
                nlohmann::json items = nlohmann::json::array();
                const ScaleResult<int32_t> pulled = session.PullItems([&](const std::string& json, int32_t, int32_t) {
                    items.push_back(nlohmann::json::parse(json, nullptr, false));
                    return true;
                });
                // Counted before the list is moved into the result further down.
                r["count"] = items.size();
                if (!pulled) failure = pulled.Failure();
                // Only a complete pull is saved as the verified items; one broken off midway would
                // pass for the scale's whole list. Its records still go into the result, next to
                // the failure. A failed save is only logged and does not fail the job.
                if (pulled) {
                    try {
                        SavePulledItems(verifiedItems, scale.name, job.id, items);
                    } catch (const ChainError& e) {
                        Log("verified items of " + scale.name + ": " + e.what());
                    }
                }
                r["records"] = std::move(items);
                break;
            }
            case JobKind::Items: {
                // Each call has its own generator: a shared std::mt19937 would be a data race
                // between the scales' threads.
                std::mt19937 random(std::random_device{}());
                const ItemsPushOutcome o = PushItemsList(session, verifiedItems, scale.name, job,
                                                         static_cast<std::size_t>(config.deltaSampleBlocks), random);
                failure = o.failure;
                r["mode"] = o.mode;
                r["sampled"] = o.sampled;
                if (!o.fallback.empty()) r["fallback"] = o.fallback;
                if (!failure) {
                    r["count"] = o.written;
                    r["changed"] = o.changed;
                    r["added"] = o.added;
                }
                if (!o.fallback.empty() || o.mode == "delta")
                    Log("job " + job.id + " " + scale.name + ": " + o.mode + " push" +
                        (o.fallback.empty() ? "" : " (" + o.fallback + ")"));
                break;
            }
            case JobKind::Weight: {
                const ScaleResult<WeightReading> reading = session.Weight();
                // Without a reading these are 0.0 and false, so a reader has to look at "ok"
                // before trusting a weight of 0.
                r["weight"] = reading ? reading->weight : 0.0;
                r["stable"] = reading ? reading->stable : false;
                if (!reading) failure = reading.Failure();
                break;
            }
            // Opening the scale was the whole check.
            case JobKind::Ping: break;
            // Every other kind is a plain push of the job's data. Cancels do not get this far:
            // they are handled before anything is queued.
            default: {
                const ScaleResult<int32_t> written = session.Push(job.kind, job.data.dump());
                if (written) r["count"] = *written;
                if (!written) failure = written.Failure();
                break;
            }
        }
    }
    PutOutcome(r, failure);
    r["at"] = UtcNow();
    std::lock_guard<std::mutex> lock(mutex);
    auto& state = scaleStates[scale.name];
    state.checked = true;
    // Only a failure that counts as out of reach makes the scale unreachable; after any other it
    // stays reachable, with the error text beside it.
    state.reachable = !(failure && failure->OutOfReach());
    state.lastError = failure ? failure->text : "";
    return r;
}

// Runs one job on its scales and publishes a result for each. The steps are ordered for a crash in
// between: the job is marked seen only after the scales have finished, so an interrupted one is
// still pending at the next start, and may then repeat work on scales already done.
void Agent::RunJob(const WorkItem& item) {
    const Job& job = item.job;
    if (!item.internal && JobExpired(job, UtcNow())) {
        // It waited past its expiry (behind a long job, or stored across a restart).
        try {
            outbox.MarkJobSeen(job.id);
        } catch (const ChainError& e) {
            Log(std::string("outbox: ") + e.what());
        }
        Refused(job.id, JobRefusal::Expired, "it expired at " + job.expires + " before it could run");
        return;
    }
    if (!item.internal) PublishJobState(job.id, "running");
    // Pointers into config.scales, so that list must not change while a job runs.
    std::vector<const ScaleEntry*> chosen;
    std::vector<nlohmann::json> results;
    // A job that names no scales is meant for all of them. An unknown name gets a failed result of
    // its own and does not keep the others from running.
    if (job.scales.empty()) {
        for (const auto& s : config.scales) chosen.push_back(&s);
    } else {
        for (const auto& name : job.scales) {
            const ScaleEntry* found = nullptr;
            for (const auto& s : config.scales)
                if (s.name == name) found = &s;
            if (found) {
                chosen.push_back(found);
            } else {
                nlohmann::json r = {{"job", job.id},
                                    {"store", config.store},
                                    {"scale", name},
                                    {"kind", JobKindName(job.kind)},
                                    {"at", UtcNow()}};
                PutOutcome(r, ScaleFailure{KALTO_ERR_BAD_ARGUMENT, "this store has no scale of that name"});
                results.push_back(std::move(r));
            }
        }
    }
    // The scales of one job run in parallel, each on its own handle.
    std::vector<nlohmann::json> perScale(chosen.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < chosen.size(); ++i)
        threads.emplace_back([&, i] {
            // An exception that left a thread's function would end the process.
            try {
                perScale[i] = RunOnScale(job, *chosen[i]);
            } catch (const std::exception& e) {
                // A scale's failure is its result, never the end of the agent.
                perScale[i] = {{"job", job.id},
                               {"store", config.store},
                               {"scale", chosen[i]->name},
                               {"kind", JobKindName(job.kind)},
                               {"at", UtcNow()}};
                PutOutcome(perScale[i], ScaleFailure{KALTO_ERR_INTERNAL, e.what()});
            }
        });
    // The threads use this function's locals by reference, so all must be joined before their
    // results are read or the function returns.
    for (auto& t : threads) t.join();
    results.insert(results.end(), perScale.begin(), perScale.end());
    // The timer's own jobs are not published as results and not marked in the outbox. A check
    // shows in the status sent here, a sales pull in its batch; both update the scale states.
    if (item.internal) {
        if (job.kind == JobKind::Ping) {
            ++scaleChecks;
            if (mqtt->LinkUp()) PublishStatus(true);
        }
        return;
    }
    // Noted as run before its results go out, so a redelivery from now on is recognised.
    try {
        outbox.MarkJobSeen(job.id);
    } catch (const ChainError& e) {
        Log(std::string("outbox: ") + e.what() + " (" + job.id + " would run again after a restart)");
    }
    ++jobsRun;
    // Counts unknown scale names too: two scales done and one name not found is logged as "1: 2 of
    // 3" in that job's line, and the status gets the same two numbers.
    int ok = 0;
    for (const auto& r : results) {
        ok += r.value("ok", false) ? 1 : 0;
        mqtt->Publish(ResultTopic(config.store, job.id, r.value("scale", std::string())), r.dump(), 1, true);
    }
    Log("job " + job.id + " " + JobKindName(job.kind) + ": " + std::to_string(ok) + " of " + std::to_string(results.size()) +
        " scales done");
    {
        std::lock_guard<std::mutex> lock(mutex);
        lastJob = {{"id", job.id}, {"kind", JobKindName(job.kind)}, {"ok", ok}, {"scales", results.size()}, {"at", UtcNow()}};
    }
    PublishStatus(true);
}

// Takes the mutex for the shared state and lets go of it before asking the outbox and publishing,
// so callers must not hold it.
void Agent::PublishStatus(bool online) {
    nlohmann::json status = {{"store", config.store}, {"online", online}};
    {
        std::lock_guard<std::mutex> lock(mutex);
        nlohmann::json scales = nlohmann::json::array();
        for (const auto& s : config.scales) {
            const auto& state = scaleStates[s.name];
            nlohmann::json e = {{"name", s.name}};
            // Null until the first check after a start, which tells "not known yet" from
            // "unreachable".
            e["reachable"] = state.checked ? nlohmann::json(state.reachable) : nlohmann::json();
            if (!state.lastError.empty()) e["error"] = state.lastError;
            scales.push_back(std::move(e));
        }
        status["scales"] = std::move(scales);
        status["lastJob"] = lastJob;
        status["jobsRefused"] = jobsRefused.load();
    }
    try {
        status["outbox"] = outbox.Count();
        status["awaitingReceipt"] = outbox.CountSent();
    } catch (const ChainError&) {
        // Null, not 0: an outbox that cannot be read must not look like an empty one.
        status["outbox"] = nullptr;
        status["awaitingReceipt"] = nullptr;
    }
    status["at"] = UtcNow();
    mqtt->Publish(StatusTopic(config.store), status.dump(), 1, true);
}

}  // namespace kalto::chain
