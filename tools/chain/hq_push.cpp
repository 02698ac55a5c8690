#include "tools/chain/hq_push.hpp"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/mqtt_client.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

nlohmann::json ReadRecordsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ChainError("cannot read " + path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const auto first = text.find_first_not_of(" \t\r\n", start);
    nlohmann::json records = nlohmann::json::array();
    if (first != std::string::npos && text[first] == '[') {
        records = nlohmann::json::parse(text.begin() + static_cast<long>(start), text.end(), nullptr, false);
        if (records.is_discarded()) throw ChainError(path + ": not valid JSON");
    } else {
        int lineNumber = 0;
        std::size_t pos = start;
        while (pos < text.size()) {
            auto end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNumber;
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            auto record = nlohmann::json::parse(line, nullptr, false);
            if (record.is_discarded() || !record.is_object())
                throw ChainError(path + " line " + std::to_string(lineNumber) + ": not a JSON object");
            records.push_back(std::move(record));
        }
    }
    return records;
}

std::vector<std::string> ReadStoresFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw ChainError("cannot read the stores file " + path);
    std::vector<std::string> ids;
    for (std::string line; std::getline(in, line);) {
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        const auto a = line.find_first_not_of(" \t\r");
        if (a == std::string::npos) continue;
        const auto b = line.find_last_not_of(" \t\r");
        ids.push_back(line.substr(a, b - a + 1));
    }
    return ids;
}

std::vector<std::string> ReadStoresArgument(const std::string& argument) {
    if (std::ifstream(argument)) return ReadStoresFile(argument);
    std::vector<std::string> ids;
    std::size_t start = 0;
    for (;;) {
        const auto comma = argument.find(',', start);
        const std::string id = argument.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!IsValidName(id))
            throw ChainError("--stores " + argument + ": \"" + id + "\" is neither a file nor a store id");
        ids.push_back(id);
        if (comma == std::string::npos) return ids;
        start = comma + 1;
    }
}

std::string PushJob(const HqConfig& config, const PushRequest& request) {
    Job job;
    job.id = NewJobId();
    job.kind = request.kind;
    job.scales = request.scales;
    job.issued = UtcNow();
    if (request.expireSeconds < 60) throw ChainError("a job must be valid for a minute at least");
    job.expires = UtcIn(request.expireSeconds);
    job.seq = SequenceNow();
    if (JobCarriesData(request.kind)) {
        if (request.dataFile.empty()) throw ChainError(std::string("a ") + JobKindName(request.kind) + " job needs a file");
        job.data = ReadRecordsFile(request.dataFile);
    } else if (!request.dataFile.empty()) {
        throw ChainError(std::string("a ") + JobKindName(request.kind) + " job takes no file");
    }
    const std::string problem = CheckJobData(job.kind, job.data);
    if (!problem.empty()) throw ChainError(request.dataFile + ": " + problem);
    for (const auto& s : job.scales)
        if (!IsValidName(s)) throw ChainError("bad scale name \"" + s + "\"");

    std::vector<const HqStore*> targets;
    if (request.stores.empty()) {
        for (const auto& s : config.stores) targets.push_back(&s);
    } else {
        for (const auto& id : request.stores) {
            const HqStore* s = config.Find(id);
            if (!s) throw ChainError("store " + id + " is not in the head-office configuration");
            targets.push_back(s);
        }
    }
    if (targets.empty()) throw ChainError("no stores to push to");
    // Sign every store's job before anything is published, so a missing key publishes nothing.
    std::vector<std::pair<std::string, std::string>> messages;
    for (const auto* s : targets) {
        job.store = s->id;
        messages.emplace_back(JobTopic(s->id), EncodeJob(job, ReadKeyRing(s->jobKeyFile).Signing().secret));
    }

    std::mutex mutex;
    std::condition_variable acked;
    std::set<int> pending, early;
    MqttHandlers h;
    h.acknowledged = [&](int mid) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!pending.erase(mid)) early.insert(mid);
        acked.notify_all();
    };
    BrokerConfig broker = config.broker;
    MqttClient client(broker, (broker.clientId.empty() ? "kalto-hq" : broker.clientId) + "-push-" + job.id, true,
                      std::nullopt, std::move(h));
    client.StartAndWait(request.timeoutMs);
    for (const auto& [topic, payload] : messages) {
        const int mid = client.Publish(topic, payload, 1, false);
        if (mid < 0) throw ChainError("the broker connection refused the job for " + topic, Failure::Broker);
        std::lock_guard<std::mutex> lock(mutex);
        if (!early.erase(mid)) pending.insert(mid);
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (!acked.wait_for(lock, std::chrono::milliseconds(request.timeoutMs), [&] { return pending.empty(); }))
        throw ChainError(std::to_string(pending.size()) + " stores' jobs were not acknowledged by the broker",
                         Failure::Broker);
    lock.unlock();
    client.Stop();
    return job.id;
}

}  // namespace kalto::chain
