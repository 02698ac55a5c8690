/*
 * Builds jobs, registers them and publishes them to the stores' topics at the broker, signed with
 * each store's key. PushJob makes all its checks first, then adds the job with a state per store
 * to the registry, and publishes at once only to the stores in state "queued". Stores that are
 * "scheduled" or "waiting" are left to DispatchDue, which has to be run again and again: it moves
 * rollouts on by a wave and sends what has come due. Both ways end in PublishToStores, and the
 * registry is what carries a job from one run to the next.
 */
#include "tools/chain/hq_push.hpp"

#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/hq_jobs.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/hq_records_check.hpp"
#include "tools/chain/job_registry.hpp"
#include "tools/chain/local_time.hpp"
#include "tools/chain/key_ring.hpp"
#include "tools/chain/mqtt_client.hpp"
#include "tools/chain/topics.hpp"
#include "tools/kalto/input_file.hpp"

namespace kalto::chain {

// Takes two forms: a JSON array, recognized by a "[" as the first character that is not blank, or
// one JSON object per line. An empty or blank file gives an empty array, which is left to the
// caller to judge.
nlohmann::json ReadRecordsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ChainError("cannot read " + path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A UTF-8 byte order mark is three bytes long and is no JSON, so parsing starts behind it.
    // rfind with position 0 tests the start of the text only.
    std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const auto first = text.find_first_not_of(" \t\r\n", start);
    nlohmann::json records = nlohmann::json::array();
    if (first != std::string::npos && text[first] == '[') {
        // The last argument turns exceptions off; a syntax error comes back as a discarded value
        // and is reported with the file's name.
        records = nlohmann::json::parse(text.begin() + static_cast<long>(start), text.end(), nullptr, false);
        if (records.is_discarded()) throw ChainError(path + ": not valid JSON");
    } else {
        int lineNumber = 0;
        std::size_t pos = start;
        while (pos < text.size()) {
            auto end = text.find('\n', pos);
            // The last line may lack its newline. pos then moves past the end of the text, which
            // ends the loop.
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNumber;
            // Skipped after counting, so the line number in an error is the one an editor shows.
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            auto record = nlohmann::json::parse(line, nullptr, false);
            if (record.is_discarded() || !record.is_object())
                throw ChainError(path + " line " + std::to_string(lineNumber) + ": not a JSON object");
            records.push_back(std::move(record));
        }
    }
    return records;
}

namespace {

// The records as `kalto plu push` sends them: each value the checks typed otherwise than the file
// wrote it (a CSV file's cells are texts; a price of 2.0300000000000002 goes to the scale as
// 2.03) is the typed one; the rest stays as written (2.0 stays 2.0, for the reports).
nlohmann::json AsChecked(const std::string& path, nlohmann::json typed) {
    // The first character that is not blank, after a byte order mark and within the first 64
    // bytes; '\0' if there is none.
    const auto first = [&] {
        std::ifstream in(path, std::ios::binary);
        std::string head(64, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(in.gcount()));
        if (head.rfind("\xEF\xBB\xBF", 0) == 0) head.erase(0, 3);
        const auto at = head.find_first_not_of(" \t\r\n");
        return at == std::string::npos ? '\0' : head[at];
    }();
    const auto form = cli::FormFromExtension(path);
    // The extension decides if it names a form, otherwise the content does: text that starts with
    // neither "[" nor "{" is taken for CSV. CSV cells have no JSON types worth keeping, so the
    // checked records are used as they are.
    if (form ? *form == cli::FileForm::Csv : first != '[' && first != '{') return typed;  // as the kalto tool reads it
    nlohmann::json written = ReadRecordsFile(path);
    // Records are paired by position below, which means nothing if the counts differ.
    if (written.size() != typed.size()) return typed;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        for (const auto& [key, value] : typed[i].items()) {
            const auto there = written[i].find(key);
            // Numbers are compared by value, so a written 2.0 equals a typed 2 and stays as
            // written. A written "4711" is text, differs from the number 4711 and is replaced. A
            // field present only in the checked record is added; one present only in the file is
            // kept.
            const bool same = there != written[i].end() &&
                              (there->is_number() && value.is_number() ? there->get<double>() == value.get<double>()
                                                                       : *there == value);
            if (!same) written[i][key] = value;
        }
    }
    return written;
}

}  // namespace

// One id per line, with "#" starting a comment: "  S001  # pilot" gives "S001". The ids are not
// checked here; Targets refuses those the configuration lacks.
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

// A readable file wins over a list: if the working folder has a file named S001, the argument
// "S001" reads that file.
std::vector<std::string> ReadStoresArgument(const std::string& argument) {
    if (std::ifstream(argument)) return ReadStoresFile(argument);
    std::vector<std::string> ids;
    std::size_t start = 0;
    for (;;) {
        // "S001,S002" gives two ids. Without a further comma the rest of the text is the last id,
        // and the loop returns after it.
        const auto comma = argument.find(',', start);
        const std::string id = argument.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!IsValidName(id)) throw ChainError("--stores " + argument + ": \"" + id + "\" is neither a file nor a store id");
        ids.push_back(id);
        if (comma == std::string::npos) return ids;
        start = comma + 1;
    }
}

namespace {

// Publishes (topic, payload) pairs with QoS 1 and waits for every acknowledgement.
void PublishAll(const HqConfig& config, const std::string& clientSuffix,
                const std::vector<std::pair<std::string, std::string>>& messages, int timeoutMs) {
    // Guards both sets, which the acknowledgement callback and the publishing loop share.
    std::mutex mutex;
    std::condition_variable acked;
    // An acknowledgement can arrive before Publish has returned and its message id is in
    // `pending`. Such ids are parked in `early`; otherwise the id would be added afterwards and
    // waited for until the timeout.
    std::set<int> pending, early;
    MqttHandlers h;
    h.acknowledged = [&](int mid) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!pending.erase(mid)) early.insert(mid);
        acked.notify_all();
    };
    BrokerConfig broker = config.broker;
    // The suffix keeps this connection's client id apart from other ones of the head office: a
    // broker drops a client when another connects under the same id.
    MqttClient client(broker, (broker.clientId.empty() ? "kalto-hq" : broker.clientId) + "-push-" + clientSuffix, true,
                      std::nullopt, std::move(h));
    client.StartAndWait(timeoutMs);
    for (const auto& [topic, payload] : messages) {
        const int mid = client.Publish(topic, payload, 1, false);
        if (mid < 0) throw ChainError("the broker connection refused the job for " + topic, Failure::Broker);
        std::lock_guard<std::mutex> lock(mutex);
        // Either the acknowledgement came first and is used up here, or the id is now waited for.
        if (!early.erase(mid)) pending.insert(mid);
    }
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before waiting, so acknowledgements that all came during the loop do
    // not cost a timeout.
    if (!acked.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pending.empty(); }))
        throw ChainError(std::to_string(pending.size()) + " stores' jobs were not acknowledged by the broker",
                         Failure::Broker);
    // Released before Stop, so that a callback waiting for the mutex can finish while the client
    // shuts down.
    lock.unlock();
    client.Stop();
}

// An empty id list means all configured stores, so a caller that has worked out an empty selection
// must not get here. The pointers go into config.stores and need the configuration to outlive
// them.
std::vector<const HqStore*> Targets(const HqConfig& config, const std::vector<std::string>& ids) {
    std::vector<const HqStore*> targets;
    if (ids.empty()) {
        for (const auto& s : config.stores) targets.push_back(&s);
    } else {
        for (const auto& id : ids) {
            const HqStore* s = config.Find(id);
            if (!s) throw ChainError("store " + id + " is not in the head-office configuration");
            targets.push_back(s);
        }
    }
    if (targets.empty()) throw ChainError("no stores to push to");
    return targets;
}

// Store, sequence number and the full flag stay unset: they belong to a single publication and are
// filled in by PublishToStores.
Job JobFromRegistry(const RegisteredJob& r) {
    Job job;
    job.id = r.id;
    job.kind = JobKindFromName(r.kind).value_or(JobKind::Ping);
    job.scales = r.scales;
    job.data = r.data;
    job.issued = r.issued;
    job.expires = r.expires;
    return job;
}

// Publishes one job to these stores, marking them queued (or unpublished when the broker did
// not take them).
void PublishToStores(const HqConfig& config, JobRegistry* registry, Job job, const std::vector<const HqStore*>& stores,
                     int timeoutMs, const std::set<std::string>& fullAt) {
    // A push whose stores are all scheduled or waiting gets here with nothing to send and so needs
    // no broker connection.
    if (stores.empty()) return;
    // Numbered when published: above every job published to the store before (a scheduled job
    // goes out after jobs pushed later than it).
    job.seq = SequenceNow();
    // Sign every store's job before anything is published, so a missing key publishes nothing.
    std::vector<std::pair<std::string, std::string>> messages;
    for (const auto* s : stores) {
        job.store = s->id;
        // The same job differs per store in its name, its full flag and its signature, hence one
        // message for each.
        job.full = fullAt.count(s->id) > 0;
        messages.emplace_back(JobTopic(s->id), EncodeJob(job, ReadKeyRing(s->jobKeyFile).Signing().secret));
    }
    try {
        PublishAll(config, job.id, messages, timeoutMs);
    } catch (const ChainError& e) {
        // The reason is put on record before the exception goes on to the caller, so that `hq
        // results` can still show it.
        if (registry)
            for (const auto* s : stores) registry->SetState(job.id, s->id, "unpublished", e.what());
        throw;
    }
}

// The stores whose copy of the job goes out as a full push.
std::set<std::string> FullStores(const std::vector<StoreJobState>& states) {
    std::set<std::string> out;
    for (const auto& s : states)
        if (s.full) out.insert(s.store);
    return out;
}

// Whether an items job to this store is due to be a full push: asked for, or the store's last
// full push is older than its fullPushEveryDays (or there was none).
bool FullPushDue(const HqStore& store, JobRegistry* registry, bool asked) {
    // The order matters: a full push asked for goes through even with fullPushEveryDays 0 or
    // without a registry, both of which otherwise rule it out.
    if (asked) return true;
    if (store.fullPushEveryDays <= 0 || !registry) return false;
    const auto last = registry->LastFullItems(store.id);
    // With 7 days the limit is the time 604800 seconds ago. The times are compared as text, which
    // needs the registry and UtcIn to write them in the same sortable form.
    return !last || *last < UtcIn(-static_cast<int64_t>(store.fullPushEveryDays) * 24 * 3600);
}

// The text for the audit log, for example "items 120 records from list.json". A rollback has no
// file and ends after the count.
std::string RecordsSummary(const Job& job, const std::string& file) {
    if (job.kind == JobKind::Cancel) return "cancel of " + job.cancels;
    if (!JobCarriesData(job.kind)) return JobKindName(job.kind);
    return std::string(JobKindName(job.kind)) + " " + std::to_string(job.data.size()) + " records" +
           (file.empty() ? "" : " from " + file);
}

}  // namespace

// The order is the point: whatever can be refused is refused before registry->Add, so a bad
// request leaves no trace, and Add comes before publishing, so that PublishToStores has a
// registered job to mark when the broker fails.
std::string PushJob(const HqConfig& config, const PushRequest& request) {
    Job job;
    job.id = NewJobId();
    job.kind = request.kind;
    job.scales = request.scales;
    job.issued = UtcNow();
    job.cancels = request.cancels;
    if (job.kind == JobKind::Cancel && !IsValidName(job.cancels)) throw ChainError("a cancel names no job");
    std::unique_ptr<JobRegistry> registry;
    // An empty registry path means working without one: the job is published but not recorded, and
    // a rollback is impossible.
    if (!config.registry.empty()) registry = std::make_unique<JobRegistry>(config.registry);
    std::optional<RegisteredJob> replaced;
    if (!request.rollbackOf.empty()) {
        if (!registry) throw ChainError("a rollback needs the job registry");
        replaced = registry->Find(request.rollbackOf);
        if (!replaced) throw ChainError("job " + request.rollbackOf + " is not in the registry");
        if (!JobCarriesData(JobKindFromName(replaced->kind).value_or(JobKind::Ping)))
            throw ChainError("job " + request.rollbackOf + " is a " + replaced->kind + " job: it replaced no records");
        // A rollback repeats the kind and scales of the job it undoes; those in the request are
        // overridden. Its records follow further down, once the stores are known.
        job.kind = JobKindFromName(replaced->kind).value_or(JobKind::Ping);
        job.scales = replaced->scales;
    } else if (JobCarriesData(request.kind)) {
        if (request.dataFile.empty()) throw ChainError(std::string("a ") + JobKindName(request.kind) + " job needs a file");
        std::ostringstream unused;
        nlohmann::json checked = CheckRecordsFile(request.kind, request.dataFile, request.settingsFile,
                                                  request.notes ? *request.notes : unused, request.separator);
        job.data = AsChecked(request.dataFile, std::move(checked));
    } else if (!request.dataFile.empty()) {
        throw ChainError(std::string("a ") + JobKindName(request.kind) + " job takes no file");
    }
    // A rollback has no data yet at this point. It will reuse records that went through this check
    // when they were first pushed.
    const std::string problem = replaced ? "" : CheckJobData(job.kind, job.data);
    if (!problem.empty()) throw ChainError(request.dataFile + ": " + problem);
    for (const auto& s : job.scales)
        if (!IsValidName(s)) throw ChainError("bad scale name \"" + s + "\"");

    std::vector<const HqStore*> targets;
    // Three sources, the first that applies: a rollback goes to the stores of the job it undoes, a
    // rollout to its groups in order, anything else to the stores named.
    if (replaced) {
        std::vector<std::string> ids;
        for (const auto& s : registry->Stores(replaced->id)) ids.push_back(s.store);
        targets = Targets(config, ids);
    } else if (!request.groups.empty()) {
        std::vector<std::string> ids;
        std::set<std::string> seen;
        for (const auto& group : request.groups)
            for (const auto& id : group)
                if (!seen.insert(id).second) throw ChainError("store " + id + " is in two groups of the rollout");
                else ids.push_back(id);
        targets = Targets(config, ids);
    } else {
        targets = Targets(config, request.stores);
    }
    // Each target's wave of the rollout.
    std::map<std::string, int> waves;
    for (std::size_t g = 0; g < request.groups.size(); ++g)
        for (const auto& id : request.groups[g]) waves[id] = static_cast<int>(g);
    // The first `canary` targets form wave 0 and the others wave 1: canary 2 with five stores
    // gives 0, 0, 1, 1, 1. The test for more than 0 also keeps a negative number out of the cast
    // to std::size_t.
    if (request.canary > 0)
        for (std::size_t i = 0; i < targets.size(); ++i)
            waves[targets[i]->id] = i < static_cast<std::size_t>(request.canary) ? 0 : 1;
    if (request.expireSeconds < 60) throw ChainError("a job must be valid for a minute at least");
    const std::string expires = UtcIn(request.expireSeconds);
    job.expires = expires;
    // Taken once, so that all stores are measured against the same moment.
    const std::string now = UtcNow();
    // Each store's due time in its own time zone.
    std::vector<StoreJobState> states;
    // The stores to publish to right away: wave 0 and not due later.
    std::vector<const HqStore*> now_;
    for (const auto* s : targets) {
        StoreJobState st{s->id,
                         "queued",
                         "",
                         "",
                         "",
                         waves.count(s->id) ? waves[s->id] : 0,
                         job.kind == JobKind::Items && FullPushDue(*s, registry.get(), request.full)};
        // The same wall-clock time is a different moment per zone: 05:00 in Berlin in winter is
        // 04:00 UTC. That is why the due time is kept per store.
        if (!request.notBefore.empty()) {
            const auto due = LocalToUtc(request.notBefore, s->timeZone);
            if (!due)
                throw ChainError("not-before \"" + request.notBefore + "\" is not YYYY-MM-DD hh:mm in the time zone \"" +
                                     s->timeZone + "\" of store " + s->id,
                                 Failure::Input);
            // Expiry is one moment for the whole job, while due times differ, so a single store in
            // a zone further west can make the push fail.
            if (*due >= expires)
                throw ChainError("store " + s->id + ": the job would expire (" + expires + ") before it is due (" + *due + ")");
            st.due = *due;
            if (*due > now) st.state = "scheduled";
        }
        // Replaces "scheduled" on purpose: the wave comes first. The due time stays in st.due, and
        // AdvanceRollouts looks at it when the wave's turn comes.
        if (st.wave > 0) st.state = "waiting";
        if (st.state == "queued") now_.push_back(s);
        states.push_back(std::move(st));
    }

    if (replaced) {
        // Per store: the records of the last job of that kind it finished before the one rolled back.
        std::map<std::string, std::vector<const HqStore*>> byEarlier;
        for (const auto* s : targets) {
            // Passing the undone job's id asks for what the store finished before it, not for that
            // job itself.
            const auto earlier = registry->LastDone(s->id, replaced->kind, replaced->id);
            if (!earlier)
                throw ChainError("store " + s->id + " finished no " + replaced->kind + " job before " + replaced->id +
                                 ": nothing to roll back to (nothing was published)");
            byEarlier[*earlier].push_back(s);
        }
        // A job carries one set of records. If S001 held the list of one job and S002 that of
        // another, no single job could restore both.
        if (byEarlier.size() > 1)
            throw ChainError("the stores of " + replaced->id + " held different lists before it (" +
                             std::to_string(byEarlier.size()) + "): roll back one group of stores at a time");
        const auto earlier = registry->Find(byEarlier.begin()->first);
        job.data = earlier->data;
    }

    // The registered job keeps its records, which is what lets a later dispatch publish it and a
    // later rollback restore it without the file.
    if (registry) {
        RegisteredJob r{
            job.id,  JobKindName(job.kind), request.operatorName, job.issued, job.scales, job.data, request.notBefore,
            expires, request.rollbackOf,    request.abortAfter};
        registry->Add(r, states,
                      RecordsSummary(job, request.dataFile) +
                          (request.notBefore.empty() ? "" : ", not before " + request.notBefore) + ", expires " + expires +
                          (waves.empty() ? ""
                                         : ", a rollout in waves" +
                                               (request.abortAfter < 0
                                                    ? std::string()
                                                    : ", stopped after " + std::to_string(request.abortAfter) + " failed")));
    }
    // The full pushes were decided above and are stored with the states, so later waves follow the
    // same decision. The id is returned even if nothing had to go out yet.
    PublishToStores(config, registry.get(), job, now_, request.timeoutMs, FullStores(states));
    return job.id;
}

namespace {

bool Finished(const std::string& state) { return state != "queued" && state != "scheduled" && state != "waiting"; }
// "cancelled" is left out: stores someone cancelled do not count towards stopping a rollout.
bool Failed(const std::string& state) {
    return state == "failed" || state == "refused" || state == "expired" || state == "unpublished";
}

// The next wave of each rollout, or its stop. Answers the stores published.
int AdvanceRollouts(const HqConfig& config, JobRegistry& registry, const std::string& now, int timeoutMs) {
    int published = 0;
    for (const auto& id : registry.WaitingJobs()) {
        const auto job = registry.Find(id);
        if (!job) continue;
        // The states of the stores published so far, from their results at the broker.
        std::map<std::string, std::vector<nlohmann::json>> byStore;
        for (const auto& [topic, r] : GatherRetained(config, AllStores("results/" + id + "/+"), 300, timeoutMs))
            byStore[StoreOfTopic(topic)].push_back(r);
        for (const auto& [store, results] : byStore) {
            std::string reason;
            const std::string state = StateFromResults(results, reason);
            registry.SetState(id, store, state, reason);
        }
        // Read after the updates above, so that the failures just learnt count in the decision
        // below.
        const auto stores = registry.Stores(id);
        int failed = 0, next = -1;
        for (const auto& s : stores) {
            failed += Failed(s.state) ? 1 : 0;
            // The lowest wave that still has a waiting store; -1 stands for none found yet.
            if (s.state == "waiting" && (next < 0 || s.wave < next)) next = s.wave;
        }
        // The limit is the number of failures tolerated: 0 stops at the first, 2 lets two pass and
        // stops at the third. A negative limit never stops the rollout.
        if (job->abortAfter >= 0 && failed > job->abortAfter) {
            std::string names;
            const std::string why = "rollout stopped: " + std::to_string(failed) + " stores failed (more than " +
                                    std::to_string(job->abortAfter) + ")";
            // Only waiting stores are cancelled; those already published to keep their job and
            // their state.
            for (const auto& s : stores)
                if (s.state == "waiting" && registry.SetState(id, s.store, "cancelled", why))
                    names += (names.empty() ? "" : ",") + s.store;
            registry.Audit("hq dispatch", "stop", id, names, why);
            continue;
        }
        bool earlierDone = true;
        // A store of an earlier wave that is still queued or scheduled holds back the waves after
        // it.
        for (const auto& s : stores)
            if (s.wave < next && !Finished(s.state)) earlierDone = false;
        if (!earlierDone) continue;
        std::vector<const HqStore*> go;
        for (const auto& s : stores) {
            if (s.state != "waiting" || s.wave != next) continue;
            const HqStore* h = config.Find(s.store);
            // Without its configuration entry the store has no key file to sign with, so its copy
            // is closed instead of holding up the others.
            if (!h) {
                registry.SetState(id, s.store, "unpublished", "the store is no longer in the configuration");
            } else if (!s.due.empty() && s.due > now) {
                // The wave's turn has come but not the store's due time. From here on
                // DispatchDue's own pass picks the store up, no longer this function.
                registry.SetState(id, s.store, "scheduled", "");
            } else if (job->expires <= now) {
                // A wave can be held up by earlier ones past the job's expiry; it is then closed
                // here, unpublished.
                registry.SetState(id, s.store, "expired", "not published before " + job->expires);
            } else {
                // Set before publishing, so that "unpublished" from a failed publication is
                // written last.
                registry.SetState(id, s.store, "queued", "");
                go.push_back(h);
            }
        }
        PublishToStores(config, &registry, JobFromRegistry(*job), go, timeoutMs, FullStores(stores));
        published += static_cast<int>(go.size());
    }
    return published;
}

}  // namespace

// Meant to be called repeatedly; each call does what is due at one moment and answers how many
// stores it published to. Rollouts go first, then the scheduled stores.
int DispatchDue(const HqConfig& config, int timeoutMs) {
    if (config.registry.empty()) throw ChainError("hq dispatch needs the job registry");
    JobRegistry registry(config.registry);
    // Shared by both passes: a store that the rollout pass has just made "scheduled" is due after
    // this moment.
    const std::string now = UtcNow();
    const int advanced = AdvanceRollouts(config, registry, now, timeoutMs);
    // Grouped by job, so that a job goes to its due stores over one connection and under one
    // sequence number.
    std::map<std::string, std::vector<const HqStore*>> byJob;
    for (const auto& [job, store] : registry.Due(now)) {
        const HqStore* s = config.Find(store);
        if (!s) {
            registry.SetState(job, store, "unpublished", "the store is no longer in the configuration");
            continue;
        }
        byJob[job].push_back(s);
    }
    int published = 0;
    for (const auto& [id, stores] : byJob) {
        const auto r = registry.Find(id);
        if (!r) continue;
        // Expiry belongs to the job, so it closes all of the job's stores that were due. It can
        // happen when no dispatch ran between the due time and the expiry.
        if (r->expires <= now) {
            for (const auto* s : stores) registry.SetState(id, s->id, "expired", "not published before " + r->expires);
            continue;
        }
        // As for the waves, "queued" goes in before publishing so that a failure can overwrite it.
        for (const auto* s : stores) registry.SetState(id, s->id, "queued", "");
        PublishToStores(config, &registry, JobFromRegistry(*r), stores, timeoutMs, FullStores(registry.Stores(id)));
        published += static_cast<int>(stores.size());
    }
    return advanced + published;
}

}  // namespace kalto::chain
