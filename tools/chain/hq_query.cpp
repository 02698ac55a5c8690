/*
 * Collects the retained JSON messages that match a topic pattern, erases retained messages by
 * topic, and prints collected messages as tables. Both broker functions open a client of their own
 * for one call; its handlers update local state under a mutex while the caller sleeps on a
 * condition variable. The map of topic to payload that gathering returns is the form both printers
 * take, and each printer answers a count of what is down or failed.
 */
#include "tools/chain/hq_query.hpp"

#include <chrono>
#include <condition_variable>
#include <iomanip>
#include <mutex>
#include <thread>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/job.hpp"
#include "tools/chain/mqtt_client.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

std::map<std::string, nlohmann::json> GatherRetained(const HqConfig& config, const std::string& pattern, int quietMs,
                                                     int maxMs) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::map<std::string, nlohmann::json> got;
    int64_t count = 0;
    MqttHandlers h;
    MqttClient* self = nullptr;
    // The handlers are handed over when the client is constructed, so this one reaches the client
    // through a pointer that must be set before StartAndWait.
    h.connected = [&] { self->Subscribe(pattern, 1); };
    h.message = [&](const std::string& topic, const std::string& payload, bool) {
        std::lock_guard<std::mutex> lock(mutex);
        auto j = nlohmann::json::parse(payload, nullptr, false);
        // A payload that is not JSON is dropped without an exception, yet still counted below,
        // because it too shows that the broker is not quiet. A repeated topic keeps its latest
        // payload.
        if (!j.is_discarded()) got[topic] = std::move(j);
        ++count;
        arrived.notify_all();
    };
    MqttClient client(config.broker, "kalto-hq-query-" + NewJobId(), true, std::nullopt, std::move(h));
    self = &client;
    client.StartAndWait(maxMs);
    // The clock starts after the connection, so time spent connecting does not shorten the
    // gathering.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // Each round waits for the count to move and then starts a new quiet period. With quietMs
        // 500 and maxMs 3000, messages at 100 and 400 ms end the loop at about 900 ms, while a
        // steady stream ends it at 3000.
        const int64_t before = count;
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs));
        arrived.wait_until(lock, until, [&] { return count != before; });
        if (count == before || std::chrono::steady_clock::now() >= deadline) break;
    }
    // Copied under the lock because the handler can still write to the map until the client stops.
    // The lock is released before Stop so that a handler waiting for it can finish.
    auto result = got;
    lock.unlock();
    client.Stop();
    return result;
}

int ClearRetained(const HqConfig& config, const std::vector<std::string>& topics, int maxMs) {
    std::mutex mutex;
    std::condition_variable acked;
    int count = 0;
    MqttHandlers h;
    h.acknowledged = [&](int) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
        }
        acked.notify_all();
    };
    MqttClient client(config.broker, "kalto-hq-clear-" + NewJobId(), true, std::nullopt, std::move(h));
    client.StartAndWait(maxMs);
    int published = 0;
    // Only publishes that were accepted are waited for; a negative answer would otherwise leave
    // the wait below short of its target until maxMs.
    for (const auto& topic : topics)
        if (client.Publish(topic, std::string(), 1, true) >= 0) ++published;
    std::unique_lock<std::mutex> lock(mutex);
    // Acknowledgements that came during the publishing are already in the count, so none is
    // missed. With no topics the condition holds at once and the answer is 0.
    acked.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return count >= published; });
    const int done = count;
    lock.unlock();
    client.Stop();
    return done;
}

namespace {

constexpr std::size_t TableWidth = 80;

// The text cut to fit `width` columns ("..." at the end when it was cut).
std::string Fit(const std::string& text, std::size_t width) {
    // The dots count towards the width: 90 characters cut to 80 keep the first 77.
    if (text.size() <= width) return text;
    return text.substr(0, width > 3 ? width - 3 : 0) + "...";
}

// The text after a line's first `indent` columns, in pieces of what is left of the 80, each
// further piece on a line of its own under the first.
void Wrapped(std::ostream& out, std::size_t indent, const std::string& text) {
    // The indent must stay below TableWidth, since a width of 0 would never advance the loop.
    const std::size_t width = TableWidth - indent;
    for (std::size_t at = 0; at < text.size() || at == 0; at += width) {
        if (at) out << std::string(indent, ' ');
        out << text.substr(at, width) << "\n";
        if (text.empty()) break;
    }
}

}  // namespace

int PrintStatus(const HqConfig& config, const std::map<std::string, nlohmann::json>& statuses, std::ostream& out) {
    std::map<std::string, nlohmann::json> byStore;
    for (const auto& [topic, s] : statuses) byStore[StoreOfTopic(topic)] = s;
    // A configured store without a message gets a null entry, which the loop below prints as never
    // heard from. Stores that are not in the configuration but sent a status are listed too.
    for (const auto& s : config.stores)
        if (!byStore.count(s.id)) byStore[s.id] = nlohmann::json();
    // One line a store, then its last job and every scale that failed, each with its reason.
    out << std::left << std::setw(12) << "STORE" << std::setw(8) << "ONLINE" << std::setw(8) << "SCALES" << std::setw(8)
        << "OUTBOX" << std::setw(9) << "REFUSED"
        << "AT\n";
    int down = 0;
    for (const auto& [store, s] : byStore) {
        if (s.is_null()) {
            out << std::setw(12) << store << "never heard from\n";
            ++down;
            continue;
        }
        const bool online = s.value("online", false);
        if (!online) ++down;
        int reachable = 0, total = 0;
        std::vector<std::string> failing;
        for (const auto& sc : s.value("scales", nlohmann::json::array())) {
            ++total;
            // Reachable has three states: true, false, or unknown when missing or null. For one
            // scale of each, without errors, the column shows 1/3 and only the false one is listed
            // as failing. A reachable scale with an error counts as reachable and is listed as
            // "failed".
            const auto r = sc.value("reachable", nlohmann::json());
            if (r.is_boolean() && r.get<bool>()) ++reachable;
            const std::string error = sc.value("error", std::string());
            if ((r.is_boolean() && !r.get<bool>()) || !error.empty())
                failing.push_back(sc.value("name", std::string("?")) + ": " +
                                  (r.is_boolean() && !r.get<bool>() ? "unreachable" : "failed") +
                                  (error.empty() ? std::string() : ", " + error));
        }
        const auto outbox = s.value("outbox", nlohmann::json());
        out << std::setw(12) << store << std::setw(8) << (online ? "yes" : "no") << std::setw(8)
            << (online ? std::to_string(reachable) + "/" + std::to_string(total) : "-") << std::setw(8)
            << (outbox.is_number() ? std::to_string(outbox.get<int64_t>()) : "-") << std::setw(9)
            << s.value("jobsRefused", 0) << s.value("at", std::string("-")) << "\n";
        const auto job = s.value("lastJob", nlohmann::json());
        if (job.is_object())
            out << Fit("  last job " + job.value("id", std::string()) + " " + job.value("kind", std::string()) + ", " +
                           std::to_string(job.value("ok", 0)) + " of " + std::to_string(job.value("scales", 0)) + " scales ok",
                       TableWidth)
                << "\n";
        // An offline store's scale states are left out here, as in the SCALES column, but its last
        // job is still shown.
        if (online)
            for (const auto& f : failing) out << Fit("  " + f, TableWidth) << "\n";
    }
    return down;
}

int PrintResults(const std::map<std::string, nlohmann::json>& results, std::ostream& out) {
    out << std::left << std::setw(12) << "STORE" << std::setw(14) << "SCALE" << std::setw(5) << "OK" << std::setw(8) << "COUNT"
        << "ERROR\n";
    int failed = 0;
    for (const auto& [topic, r] : results) {
        const bool ok = r.value("ok", false);
        if (!ok) ++failed;
        const auto count = r.value("count", nlohmann::json());
        const std::string error = r.value("error", std::string());
        const std::string countText = count.is_number() ? std::to_string(count.get<int64_t>()) : "-";
        // Cut to one less than the column, so a space always remains before the next one.
        out << std::setw(12) << Fit(r.value("store", StoreOfTopic(topic)), 11) << std::setw(14)
            << Fit(r.value("scale", std::string("?")), 13) << std::setw(5) << (ok ? "yes" : "no");
        if (error.empty()) {
            out << countText << "\n";
            continue;
        }
        out << std::setw(8) << countText;
        // 39 is the sum of the columns before ERROR (12 + 14 + 5 + 8), which leaves 41 a line: an
        // error of 100 characters prints as 41, 41 and 18.
        Wrapped(out, 39, error);
    }
    return failed;
}

}  // namespace kalto::chain
