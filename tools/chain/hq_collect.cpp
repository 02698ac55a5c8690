/*
 * Receives the stores' sales over MQTT, stores each batch and answers with a signed receipt.
 * OnMessage verifies a batch and queues it; the writer thread takes groups from the queue, commits
 * them and sends a receipt for what is stored, so a receipt never runs ahead of the commit. The
 * queue and the stopping flag are shared under queueMutex. With a registry configured, the other
 * reports of the stores go through OnReport into it.
 */
#include "tools/chain/hq_collect.hpp"

#include <unistd.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/chain_log.hpp"
#include "tools/chain/job.hpp"
#include "tools/chain/job_state.hpp"
#include "tools/chain/receipt.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

namespace {

// Makes the host's name fit for a client id by replacing each character IsValidName refuses with a
// hyphen.
std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "local";
    std::string id;
    for (const char* p = name; *p; ++p) id.push_back(IsValidName(std::string(1, *p)) ? *p : '-');
    return id;
}

}  // namespace

SalesCollector::SalesCollector(const HqConfig& config, std::string folder, std::string clientId)
    : SalesCollector(config, std::make_unique<BatchFiles>(std::move(folder)), std::move(clientId)) {}

SalesCollector::SalesCollector(const HqConfig& config, std::unique_ptr<BatchStore> store_, std::string clientId)
    : store(std::move(store_)), maxBatchBytes(config.maxBatchBytes) {
    for (const auto& s : config.stores) keys[s.id] = ReadKeyRing(s.jobKeyFile);
    for (const auto& s : config.stores) {
        // Holds a pointer into keys, so the key rings are all read first and must stay in place as
        // long as trust is used.
        trust[s.id] = StoreTrust{&keys.at(s.id), s.scales};
        if (s.scales.empty())
            Log("collect: store " + s.id + " declares no \"scales\" in the configuration: its batches are refused");
    }
    if (!config.registry.empty()) registry = std::make_unique<JobRegistry>(config.registry);
    // The suffix keeps the collector's id apart from the configured one; a broker drops the older
    // of two connections that share an id.
    if (clientId.empty())
        clientId = config.broker.clientId.empty() ? "kalto-hq-collect-" + HostName() : config.broker.clientId + "-collect";
    MqttHandlers h;
    // The handlers reach the client through the mqtt member, which is assigned only at the end of
    // this constructor; connecting is left to Start.
    h.connected = [this] {
        mqtt->Subscribe(AllStores("sales"), 1);
        if (registry) {
            mqtt->Subscribe(AllStores("results/+/+"), 1);  // the jobs' results and the refusals
            mqtt->Subscribe(AllStores("status"), 1);
            mqtt->Subscribe(AllStores("states/+"), 1);  // delivered, running, cancelled
        }
    };
    h.message = [this](const std::string& topic, const std::string& payload, bool) {
        if (topic == SalesTopic(StoreOfTopic(topic))) OnMessage(topic, payload);
        else OnReport(topic, payload);
    };
    mqtt = std::make_unique<MqttClient>(config.broker, clientId, false, std::nullopt, std::move(h));
}

SalesCollector::~SalesCollector() { Stop(); }

void SalesCollector::Start() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stopping = false;
    }
    // The writer runs before the client connects, so the first batch already finds its consumer.
    // After a Stop the thread is no longer joinable and a new one is made.
    if (!writer.joinable()) writer = std::thread([this] { WriteLoop(); });
    mqtt->Start();
}

void SalesCollector::Stop() {
    // What is queued is stored and receipted first; what comes from now on is left to the stores.
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stopping = true;
    }
    queued.notify_all();
    // The writer is joined while the client is still up, because the last receipts go out through
    // it. A second call, as from the destructor, finds nothing to join.
    if (writer.joinable()) writer.join();
    mqtt->Stop();
}

void SalesCollector::OnMessage(const std::string& topic, const std::string& payload) {
    // Stamped before the batch is verified, so a refused message also counts as activity for the
    // idle exit.
    lastMessage = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    const std::string storeId = StoreOfTopic(topic);
    const auto t = trust.find(storeId);
    std::string why = "no such store in the configuration";
    const auto batch = t == trust.end() ? std::nullopt : VerifyBatch(storeId, payload, t->second, maxBatchBytes, why);
    if (!batch) {
        // Nothing of it is stored and no receipt goes out: a real batch refused here stays in
        // its store's outbox.
        ++rejected;
        Log("collect: a message on " + topic + " refused: " + why);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (stopping) return;  // not stored, no receipt: the store sends it again
        queue.push_back(std::move(*batch));
    }
    queued.notify_one();
}

void SalesCollector::WriteLoop() {
    for (;;) {
        std::vector<ReceivedBatch> group;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            queued.wait(lock, [&] { return stopping || !queue.empty(); });
            // Once stopping is set the wait returns at once, yet only an empty queue ends the
            // loop; a stop therefore drains everything queued, group by group.
            if (queue.empty()) return;
            // What came while the last group was being committed goes in one commit.
            while (!queue.empty() && group.size() < MaxGroup) {
                group.push_back(std::move(queue.front()));
                queue.pop_front();
            }
        }
        // Runs without the lock, so new batches can be queued during a slow commit. The outcomes
        // are matched to the group by index.
        const auto outcomes = store->AddBatches(group);
        for (std::size_t i = 0; i < group.size(); ++i) {
            const ReceivedBatch& batch = group[i];
            if (!outcomes[i].added) {
                // No receipt: the store sends the batch again.
                Log("collect: " + outcomes[i].error);
                continue;
            }
            switch (*outcomes[i].added) {
                // A duplicate adds nothing to the sales but still gets a receipt below, since the
                // first one may not have arrived. A group of one stored, one duplicate and one
                // failed batch gives two receipts.
                case Duplicate: ++duplicates; break;
                case KeptBeside:
                    ++conflicts;
                    Log("collect: batch " + batch.id +
                        " came with other sales than the batch stored under its id: both kept, " + "the new one as " +
                        BesideId(batch));
                    [[fallthrough]];
                case Stored:
                    ++written;
                    sales += static_cast<int64_t>(batch.records.size());
                    break;
            }
            SendReceipt(batch.store, batch.id);
        }
    }
}

void SalesCollector::OnReport(const std::string& topic, const std::string& payload) {
    const std::string storeId = StoreOfTopic(topic);
    // Parsing without exceptions turns malformed text into a discarded value, which the object
    // test then drops.
    const auto r = nlohmann::json::parse(payload, nullptr, false);
    if (!registry || !r.is_object() || !IsValidName(storeId)) return;
    try {
        if (topic == StatusTopic(storeId)) {
            registry->NoteStoreStatus(storeId, r.value("online", false), UtcNow());
            return;
        }
        // A state is noted only after it is verified with the store's key ring; a store without
        // one has its states logged and dropped.
        if (const std::string stateJob = JobOfStateTopic(topic); !stateJob.empty()) {
            const auto key = keys.find(storeId);
            std::string why;
            const auto state = key == keys.end() ? std::nullopt : VerifyJobState(storeId, stateJob, payload, key->second, why);
            if (!state) {
                Log("collect: a state of job " + stateJob + " from store " + storeId +
                    " was not taken: " + (key == keys.end() ? "no key for the store" : why));
                return;
            }
            registry->NoteJobState(stateJob, storeId, state->state, state->detail);
            return;
        }
        // kalto/v1/stores/S/results/JOB/SCALE
        const std::string rest = topic.substr(ResultTopic(storeId, "", "").size() - 1);
        // "J1/S2" gives job J1 and scale S2; without a slash the scale is empty.
        const auto slash = rest.find('/');
        const std::string topicJob = rest.substr(0, slash);
        const std::string scale = slash == std::string::npos ? "" : rest.substr(slash + 1);
        if (topicJob != "_refused") {
            if (IsValidName(topicJob) && IsValidName(scale)) registry->NoteResult(topicJob, storeId, scale, r);
            return;
        }
        std::string job = r.value("job", std::string());
        if (job.empty()) job = r.value("claimed", std::string());
        // An id of the wrong form is emptied, and the refusal is still noted, without a job.
        if (!job.empty() && !IsValidName(job)) job.clear();
        std::string reason = r.value("error", std::string("refused"));
        const std::string detail = r.value("detail", std::string());
        if (!detail.empty()) reason += " (" + detail + ")";
        registry->NoteRefusal(storeId, job, reason);
        Log("collect: store " + storeId + " refused " + (job.empty() ? "a job" : job) + ": " + reason);
    } catch (const ChainError& e) {
        // A registry that fails costs this one report; the collector goes on.
        Log(std::string("collect: ") + e.what());
    }
}

void SalesCollector::SendReceipt(const std::string& storeId, const std::string& batch) {
    const auto key = keys.find(storeId);
    if (key == keys.end()) {
        Log("collect: no job key for store " + storeId + " in the configuration: no receipt for " + batch +
            " (the store keeps sending it)");
        return;
    }
    // A publish that fails is neither counted nor tried again here: the store resends the batch,
    // which then comes in as a duplicate.
    if (mqtt->Publish(ReceiptTopic(storeId), ReceiptPayload(key->second.Signing().secret, batch), 1, false) >= 0) ++receipts;
}

}  // namespace kalto::chain
