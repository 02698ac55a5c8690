/*
 * Receives the stores' sales batches from the broker and writes each accepted one to a file of its
 * own. OnMessage checks the shape, derives the file name from store, scale and number, writes the
 * file and only then has SendReceipt answer with a payload made from that store's job key. The
 * existing file is the sole mark that a batch was taken, so repeats are recognised after a restart
 * too, as long as the files stay in the folder.
 */
#include "tools/chain/hq_collect.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "tools/chain/atomic_file.hpp"
#include "tools/chain/chain_error.hpp"
#include "tools/chain/chain_log.hpp"
#include "tools/chain/receipt.hpp"
#include "tools/chain/secret_file.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

std::string BatchFilePath(const std::string& folder, const std::string& store, const std::string& scale, int64_t number) {
    char digits[24];
    // Batch 42 of scale deli1 in store S001 becomes S001/sales-deli1-00000042.jsonl. Numbers of
    // more than eight digits are written in full.
    std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(number));
    return folder + "/" + store + "/sales-" + scale + "-" + digits + ".jsonl";
}

SalesCollector::SalesCollector(const HqConfig& config, std::string folder_, std::string clientId)
    : folder(std::move(folder_)) {
    EnsureFolder(folder);
    for (const auto& store : config.stores) keys[store.id] = ReadSecretFile(store.jobKeyFile);
    MqttHandlers h;
    // The handlers read mqtt when they are called, so they must not run before the constructor's
    // last statement has set it; connecting is left to Start.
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
    const std::string store = StoreOfTopic(topic);
    const auto b = nlohmann::json::parse(payload, nullptr, false);
    // The order matters: evaluation stops at the first failure, so each field's presence and type
    // are tested before get reads it. The batch id must agree with the other fields, as
    // S001/deli1/42 does for store S001, scale deli1 and number 42.
    const bool shaped = b.is_object() && b.value("store", std::string()) == store && IsValidName(store) &&
                        b.contains("scale") && b["scale"].is_string() && IsValidName(b["scale"].get<std::string>()) &&
                        b.contains("number") && b["number"].is_number_integer() && b.contains("records") &&
                        b["records"].is_array() &&
                        b.value("batch", std::string()) == store + "/" + b["scale"].get<std::string>() + "/" +
                                                               std::to_string(b["number"].get<int64_t>());
    if (!shaped) {
        // The ACL lets a store write only its own sales topic; a batch naming another store is
        // not taken.
        ++rejected;
        Log("collect: a message on " + topic + " is not a sales batch of that store; dropped");
        return;
    }
    const std::string scale = b["scale"].get<std::string>();
    const std::string path = BatchFilePath(folder, store, scale, b["number"].get<int64_t>());
    const std::string batch = b["batch"].get<std::string>();
    struct stat st {};
    // A repeat is receipted again, because the store goes on sending until a receipt reaches it
    // and the earlier one may have been lost.
    if (::stat(path.c_str(), &st) == 0) {
        ++duplicates;
        SendReceipt(store, batch);
        return;
    }
    std::string lines;
    for (const auto& r : b["records"]) lines += r.dump() + "\n";
    try {
        EnsureFolder(folder + "/" + store);
        // Must succeed before the receipt goes out, since a receipted batch is not sent again.
        WriteFileAtomically(path, lines);
    } catch (const ChainError& e) {
        // No receipt: the store sends the batch again.
        Log(std::string("collect: ") + e.what());
        return;
    }
    ++written;
    sales += static_cast<int64_t>(b["records"].size());
    SendReceipt(store, batch);
}

void SalesCollector::SendReceipt(const std::string& store, const std::string& batch) {
    const auto key = keys.find(store);
    if (key == keys.end()) {
        Log("collect: no job key for store " + store + " in the configuration: no receipt for " + batch +
            " (the store keeps sending it)");
        return;
    }
    if (mqtt->Publish(ReceiptTopic(store), ReceiptPayload(key->second, batch), 1, false) >= 0) ++receipts;
}

}  // namespace kalto::chain
