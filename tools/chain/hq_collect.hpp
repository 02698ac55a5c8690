#pragma once
// `hq collect sales`: the head office's side of the sales. A persistent session (QoS 1) keeps
// the batches the broker received while the collector was away. Each batch passes VerifyBatch
// (size, the store's signature, a scale the store declared, its shape) before anything is
// written, then goes to the batch store (batch_store.hpp: the sales database, or one file per
// batch) on a writer thread of its own: what arrived while the last commit ran is committed
// together, each batch whole or not at all; a batch stored already with the same sales is a duplicate
// and is dropped, so a batch sent twice (a lost acknowledgement, a restarted agent) lands once;
// one with other sales under a stored id is kept beside it and reported. Once the batch is
// stored (and after a duplicate: the first receipt may be what was lost), a receipt signed with
// the store's key goes to the store, which only then forgets the batch.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <map>
#include <memory>
#include <string>

#include "tools/chain/batch.hpp"
#include "tools/chain/batch_store.hpp"
#include "tools/chain/hq_config.hpp"
#include "tools/chain/job_registry.hpp"
#include "tools/chain/mqtt_client.hpp"

namespace kalto::chain {

class SalesCollector {
public:
    // The client id defaults to kalto-hq-collect-<host name> (the broker's clientId + "-collect"
    // when the configuration sets one): one persistent session per collector machine.
    // One file per batch below the folder (throws ChainError when another collector holds it).
    SalesCollector(const HqConfig& config, std::string folder, std::string clientId = "");
    SalesCollector(const HqConfig& config, std::unique_ptr<BatchStore> store, std::string clientId = "");
    ~SalesCollector();
    void Start();
    void Stop();
    bool WaitConnected(int timeoutMs) { return mqtt->WaitConnected(timeoutMs); }
    int Connects() const { return mqtt->ConnectCount(); }

    int64_t BatchesWritten() const { return written; }
    int64_t SalesWritten() const { return sales; }
    int64_t Duplicates() const { return duplicates; }
    int64_t Rejected() const { return rejected; }
    // Batches whose sales differed from what was stored under their id (both kept).
    int64_t Conflicts() const { return conflicts; }
    int64_t Receipts() const { return receipts; }
    // Steady milliseconds of the last message received (0: none yet).
    int64_t LastMessageMs() const { return lastMessage; }

private:
    void OnMessage(const std::string& topic, const std::string& payload);
    void OnReport(const std::string& topic, const std::string& payload);
    // The writer thread: the queued batches in groups (one commit each), then their receipts.
    void WriteLoop();
    static constexpr std::size_t MaxGroup = 256;
    void SendReceipt(const std::string& storeId, const std::string& batch);

    std::unique_ptr<BatchStore> store;
    std::unique_ptr<JobRegistry> registry;  // with one: the stores' refusals and status changes go there
    std::size_t maxBatchBytes;
    std::map<std::string, KeyRing> keys;  // store id -> its keys
    std::map<std::string, StoreTrust> trust;
    std::unique_ptr<MqttClient> mqtt;
    std::mutex queueMutex;
    std::condition_variable queued;
    std::deque<ReceivedBatch> queue;  // verified, not yet stored
    bool stopping = false;
    std::thread writer;
    std::atomic<int64_t> written{0}, sales{0}, duplicates{0}, rejected{0}, conflicts{0}, receipts{0}, lastMessage{0};
};

}  // namespace kalto::chain
