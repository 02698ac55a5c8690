#pragma once
// `hq collect sales`: the head office's side of the sales. A persistent session (QoS 1) keeps
// the batches the broker received while the collector was away. Each batch passes VerifyBatch
// (size, the store's signature, a declared scale) and becomes one file,
//   DIR/<store>/sales-<scale>-<outbox>-<number, 8 digits>.jsonl   (one sale a line, as the scale API gives it)
// written whole by an atomic replace; a batch whose file exists with the same content is a
// duplicate and is dropped, so a batch sent twice (a lost acknowledgement, a restarted agent)
// lands once. One whose content differs from the file of its id (an outbox restored from a
// backup gives ids again) is kept beside it, as ...-<number>.<hash>.jsonl, and reported: both
// are kept. Once the file is in place (and after a duplicate: the first receipt may be what was
// lost), a receipt signed with the store's key goes to the store, which only then forgets the
// batch. One collector per folder (a lock file in it says so).
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "tools/chain/batch.hpp"
#include "tools/chain/hq_config.hpp"
#include "tools/chain/mqtt_client.hpp"

namespace kalto::chain {

class SalesCollector {
public:
    // The client id defaults to kalto-hq-collect-<host name>: one persistent session per
    // collector machine. Throws ChainError when another collector holds the folder.
    SalesCollector(const HqConfig& config, std::string folder, std::string clientId = "");
    ~SalesCollector();
    void Start();
    void Stop();
    bool WaitConnected(int timeoutMs) { return mqtt->WaitConnected(timeoutMs); }
    int Connects() const { return mqtt->ConnectCount(); }

    int64_t BatchesWritten() const { return written; }
    int64_t SalesWritten() const { return sales; }
    int64_t Duplicates() const { return duplicates; }
    int64_t Rejected() const { return rejected; }
    // Batches whose content differed from what the folder held under their id (both kept).
    int64_t Conflicts() const { return conflicts; }
    int64_t Receipts() const { return receipts; }
    // Steady milliseconds of the last message received (0: none yet).
    int64_t LastMessageMs() const { return lastMessage; }

private:
    void OnMessage(const std::string& topic, const std::string& payload);
    void SendReceipt(const std::string& store, const std::string& batch);

    // Writes the batch's lines under its id, or beside a different file of that id. False when
    // nothing could be written (no receipt then).
    bool Keep(const VerifiedBatch& batch, const std::string& lines);

    std::string folder;
    int lockFd = -1;
    std::size_t maxBatchBytes;
    std::map<std::string, KeyRing> keys;  // store id -> its keys
    std::map<std::string, StoreTrust> trust;
    std::unique_ptr<MqttClient> mqtt;
    std::atomic<int64_t> written{0}, sales{0}, duplicates{0}, rejected{0}, conflicts{0}, receipts{0}, lastMessage{0};
};

// The file of one batch below the folder.
std::string BatchFilePath(const std::string& folder, const VerifiedBatch& batch);

}  // namespace kalto::chain
