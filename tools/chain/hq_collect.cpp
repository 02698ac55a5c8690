#include "tools/chain/hq_collect.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/chain_log.hpp"
#include "tools/chain/receipt.hpp"
#include "tools/chain/secret_file.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

SalesCollector::SalesCollector(const HqConfig& config, std::string folder, std::string clientId)
    : SalesCollector(config, std::make_unique<BatchFiles>(std::move(folder)), std::move(clientId)) {}

SalesCollector::SalesCollector(const HqConfig& config, std::unique_ptr<BatchStore> store_, std::string clientId)
    : store(std::move(store_)) {
    for (const auto& s : config.stores) keys[s.id] = ReadSecretFile(s.jobKeyFile);
    MqttHandlers h;
    h.connected = [this] { mqtt->Subscribe(AllStores("sales"), 1); };
    h.message = [this](const std::string& topic, const std::string& payload, bool) { OnMessage(topic, payload); };
    mqtt = std::make_unique<MqttClient>(config.broker, config.broker.clientId.empty() ? clientId : config.broker.clientId + "-collect",
                                        false, std::nullopt, std::move(h));
}

SalesCollector::~SalesCollector() { Stop(); }
void SalesCollector::Start() { mqtt->Start(); }
void SalesCollector::Stop() { mqtt->Stop(); }

void SalesCollector::OnMessage(const std::string& topic, const std::string& payload) {
    lastMessage = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    const std::string storeId = StoreOfTopic(topic);
    const auto b = nlohmann::ordered_json::parse(payload, nullptr, false);
    const bool shaped = b.is_object() && b.value("store", std::string()) == storeId && IsValidName(storeId) &&
                        b.contains("scale") && b["scale"].is_string() && IsValidName(b["scale"].get<std::string>()) &&
                        b.contains("number") && b["number"].is_number_integer() && b.contains("records") &&
                        b["records"].is_array() &&
                        b.value("batch", std::string()) == storeId + "/" + b["scale"].get<std::string>() + "/" +
                                                               std::to_string(b["number"].get<int64_t>());
    if (!shaped) {
        // The ACL lets a store write only its own sales topic; a batch naming another store is
        // not taken.
        ++rejected;
        Log("collect: a message on " + topic + " is not a sales batch of that store; dropped");
        return;
    }
    ReceivedBatch batch;
    batch.id = b["batch"].get<std::string>();
    batch.store = storeId;
    batch.scale = b["scale"].get<std::string>();
    batch.number = b["number"].get<int64_t>();
    batch.records = b["records"];
    for (const auto& r : batch.records) {
        if (!r.is_object()) {
            ++rejected;
            Log("collect: batch " + batch.id + " holds a sale that is not a JSON object; dropped (no receipt)");
            return;
        }
    }
    try {
        if (!store->AddBatch(batch)) {
            ++duplicates;
            SendReceipt(storeId, batch.id);
            return;
        }
    } catch (const ChainError& e) {
        // No receipt: the store sends the batch again.
        Log(std::string("collect: ") + e.what());
        return;
    }
    ++written;
    sales += static_cast<int64_t>(batch.records.size());
    SendReceipt(storeId, batch.id);
}

void SalesCollector::SendReceipt(const std::string& storeId, const std::string& batch) {
    const auto key = keys.find(storeId);
    if (key == keys.end()) {
        Log("collect: no job key for store " + storeId + " in the configuration: no receipt for " + batch +
            " (the store keeps sending it)");
        return;
    }
    if (mqtt->Publish(ReceiptTopic(storeId), ReceiptPayload(key->second, batch), 1, false) >= 0) ++receipts;
}

}  // namespace kalto::chain
