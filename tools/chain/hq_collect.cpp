#include "tools/chain/hq_collect.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tools/chain/atomic_file.hpp"
#include "tools/chain/chain_error.hpp"
#include "tools/chain/chain_log.hpp"
#include "tools/chain/job_signature.hpp"
#include "tools/chain/receipt.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

std::string BatchFilePath(const std::string& folder, const VerifiedBatch& batch) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(batch.number));
    return folder + "/" + batch.store + "/sales-" + batch.scale + "-" + batch.outbox + "-" + digits + ".jsonl";
}

namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "local";
    std::string id;
    for (const char* p = name; *p; ++p) id.push_back(IsValidName(std::string(1, *p)) ? *p : '-');
    return id;
}

}  // namespace

SalesCollector::SalesCollector(const HqConfig& config, std::string folder_, std::string clientId)
    : folder(std::move(folder_)), maxBatchBytes(config.maxBatchBytes) {
    EnsureFolder(folder);
    const std::string lockPath = folder + "/.collect.lock";
    lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) throw ChainError("cannot open " + lockPath + ": " + std::strerror(errno), Failure::Local);
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        throw ChainError("another collector writes to " + folder + " (it holds " + lockPath + ")", Failure::Local);
    }
    for (const auto& store : config.stores) keys[store.id] = ReadKeyRing(store.jobKeyFile);
    for (const auto& store : config.stores) {
        trust[store.id] = StoreTrust{&keys.at(store.id), store.scales};
        if (store.scales.empty())
            Log("collect: store " + store.id + " declares no \"scales\" in the configuration: its batches are refused");
    }
    if (clientId.empty())
        clientId = config.broker.clientId.empty() ? "kalto-hq-collect-" + HostName() : config.broker.clientId + "-collect";
    MqttHandlers h;
    h.connected = [this] { mqtt->Subscribe(AllStores("sales"), 1); };
    h.message = [this](const std::string& topic, const std::string& payload, bool) { OnMessage(topic, payload); };
    mqtt = std::make_unique<MqttClient>(config.broker, clientId, false, std::nullopt, std::move(h));
}

SalesCollector::~SalesCollector() {
    Stop();
    if (lockFd >= 0) ::close(lockFd);
}
void SalesCollector::Start() { mqtt->Start(); }
void SalesCollector::Stop() { mqtt->Stop(); }

void SalesCollector::OnMessage(const std::string& topic, const std::string& payload) {
    lastMessage = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    const std::string store = StoreOfTopic(topic);
    const auto t = trust.find(store);
    std::string why = "no such store in the configuration";
    const auto batch = t == trust.end() ? std::nullopt : VerifyBatch(store, payload, t->second, maxBatchBytes, why);
    if (!batch) {
        // Nothing of it is written and no receipt goes out: a real batch refused here stays in
        // its store's outbox.
        ++rejected;
        Log("collect: a message on " + topic + " refused: " + why);
        return;
    }
    std::string lines;
    for (const auto& r : batch->records) lines += r.dump() + "\n";
    if (!Keep(*batch, lines)) return;
    SendReceipt(store, batch->id);
}

bool SalesCollector::Keep(const VerifiedBatch& batch, const std::string& lines) {
    const std::string path = BatchFilePath(folder, batch);
    const auto held = ReadWhole(path);
    std::string target = path;
    if (held) {
        if (*held == lines) {
            ++duplicates;
            return true;
        }
        // Another content under this id: kept beside it under its own hash, never dropped.
        target = path.substr(0, path.size() - 6) + "." + Sha256Hex(lines).substr(0, 12) + ".jsonl";
        if (const auto variant = ReadWhole(target); variant && *variant == lines) {
            ++duplicates;
            return true;
        }
    }
    try {
        EnsureFolder(folder + "/" + batch.store);
        WriteFileAtomically(target, lines);
    } catch (const ChainError& e) {
        // No receipt: the store sends the batch again.
        Log(std::string("collect: ") + e.what());
        return false;
    }
    if (held) {
        ++conflicts;
        Log("collect: batch " + batch.id + " came with other sales than " + path + " holds: both kept, the new as " +
            target);
    } else {
        ++written;
    }
    sales += static_cast<int64_t>(batch.records.size());
    return true;
}

void SalesCollector::SendReceipt(const std::string& store, const std::string& batch) {
    const auto key = keys.find(store);
    if (key == keys.end()) {
        Log("collect: no job key for store " + store + " in the configuration: no receipt for " + batch +
            " (the store keeps sending it)");
        return;
    }
    if (mqtt->Publish(ReceiptTopic(store), ReceiptPayload(key->second.Signing().secret, batch), 1, false) >= 0) ++receipts;
}

}  // namespace kalto::chain
