#pragma once
// `hq collect sales`: the head office's side of the sales. A persistent session (QoS 1) keeps
// the batches the broker received while the collector was away. Each batch goes to the batch
// store (batch_store.hpp: the sales database, one transaction per batch, or one file per
// batch); a batch stored already is a duplicate and is dropped, so a batch sent twice (a lost
// acknowledgement, a restarted agent) lands once. Once the batch is stored (and after a
// duplicate: the first receipt may be what was lost), a receipt signed with the store's job key
// goes to the store, which only then forgets the batch.
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "tools/chain/batch_store.hpp"
#include "tools/chain/hq_config.hpp"
#include "tools/chain/mqtt_client.hpp"

namespace kalto::chain {

class SalesCollector {
public:
    // One file per batch below the folder.
    SalesCollector(const HqConfig& config, std::string folder, std::string clientId = "kalto-hq-collect");
    SalesCollector(const HqConfig& config, std::unique_ptr<BatchStore> store, std::string clientId = "kalto-hq-collect");
    ~SalesCollector();
    void Start();
    void Stop();
    bool WaitConnected(int timeoutMs) { return mqtt->WaitConnected(timeoutMs); }
    int Connects() const { return mqtt->ConnectCount(); }

    int64_t BatchesWritten() const { return written; }
    int64_t SalesWritten() const { return sales; }
    int64_t Duplicates() const { return duplicates; }
    int64_t Rejected() const { return rejected; }
    int64_t Receipts() const { return receipts; }
    // Steady milliseconds of the last message received (0: none yet).
    int64_t LastMessageMs() const { return lastMessage; }

private:
    void OnMessage(const std::string& topic, const std::string& payload);
    void SendReceipt(const std::string& storeId, const std::string& batch);

    std::unique_ptr<BatchStore> store;
    std::map<std::string, std::string> keys;  // store id -> its job key
    std::unique_ptr<MqttClient> mqtt;
    std::atomic<int64_t> written{0}, sales{0}, duplicates{0}, rejected{0}, receipts{0}, lastMessage{0};
};

}  // namespace kalto::chain
