// Jobs and rollouts: the registry's jobs with each targeted store's state brought up to date
// from the results the stores left at the broker; a push (the file checked as hq push checks
// it), cancel, and the drift report.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/hq_drift.hpp"
#include "tools/chain/hq_jobs.hpp"
#include "tools/chain/hq_push.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/job_registry.hpp"
#include "tools/chain/topics.hpp"
#include "tools/console/hq_dashboard.hpp"
#include "tools/console/working_sets.hpp"

namespace kalto::console {
namespace {

// Input failures are the caller's to mend, so 422; every other kind of chain failure becomes 502,
// a failure behind this server.
int StatusOf(const chain::ChainError& e) { return e.Kind() == chain::Failure::Input ? 422 : 502; }

// Splits at newlines and drops empty lines: "a\n\nb\n" gives two entries, an empty text none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// "S1,S2" or "" (every store); each a valid store name.
std::optional<std::vector<std::string>> Names(const std::string& text) {
    std::vector<std::string> names;
    std::istringstream in(text);
    for (std::string name; std::getline(in, name, ',');) {
        // Empty parts are skipped, so "S1,,S2" gives two names. One invalid name voids the whole
        // list instead of being left out, so a push never goes to fewer stores than were asked
        // for.
        if (name.empty()) continue;
        if (!chain::IsValidName(name)) return std::nullopt;
        names.push_back(name);
    }
    return names;
}

// Empty text, which is also what a missing parameter gives, takes `otherwise`, and that is not
// checked against the range. Anything else must be a whole number from `low` to `high`, or the
// result is nothing.
std::optional<int> Number(const std::string& text, int low, int high, int otherwise) {
    if (text.empty()) return otherwise;
    try {
        std::size_t used = 0;
        const int n = std::stoi(text, &used);
        // stoi stops at the first character that does not fit: "12x" gives 12 with `used` 2 of 3,
        // and is refused here. Text without a number, or with one too large for an int, throws and
        // is caught below.
        if (used != text.size() || n < low || n > high) return std::nullopt;
        return n;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Counts the job's stores by the state the registry holds at this moment: two waiting and one
// cancelled give {"cancelled": 1, "waiting": 2}. A caller that moves states on must do so before
// calling this.
nlohmann::json JobSummary(chain::JobRegistry& registry, const chain::RegisteredJob& j) {
    std::map<std::string, int> counts;
    const auto stores = registry.Stores(j.id);
    for (const auto& s : stores) ++counts[s.state];
    nlohmann::json job = {{"id", j.id},
                          {"kind", j.kind},
                          {"operator", j.operatorName},
                          {"issued", j.issued},
                          {"scales", j.scales},
                          {"notBefore", j.notBefore},
                          {"expires", j.expires},
                          {"replaces", j.replaces},
                          {"abortAfter", j.abortAfter},
                          {"records", j.data.is_array() ? j.data.size() : 0},
                          {"storeCount", stores.size()}};
    job["states"] = counts;
    return job;
}

// One job with every targeted store: its state (the registry's, moved on by the results the
// store left at the broker unless it is final), why, and each scale's result.
nlohmann::json JobView(HqState& state, chain::JobRegistry& registry, const chain::RegisteredJob& j) {
    // What the stores said before their results (delivered, running, cancelled), signed.
    std::ostringstream untaken;
    // Runs before the registry's stores are read below, so that whatever it notes there is seen;
    // its text becomes the answer's warnings.
    chain::NoteJobStates(state.config, &registry, j.id, state.options.quietMs, untaken);
    // One gathering fetches the results of all stores for this job, and they are then grouped by
    // store, since a store can leave several, each naming its scale.
    std::map<std::string, std::vector<nlohmann::json>> results;
    for (const auto& [topic, r] :
         chain::GatherRetained(state.config, chain::AllStores("results/" + j.id + "/+"), state.options.quietMs, 10000))
        results[chain::StoreOfTopic(topic)].push_back(r);
    std::map<std::string, nlohmann::json> statuses;
    nlohmann::json stores = nlohmann::json::array();
    // Statuses are gathered at the first store that needs one and at most once per view, so a job
    // whose stores have all answered never asks the broker for them.
    bool gathered = false;
    for (auto& s : registry.Stores(j.id)) {
        const auto got = results.find(s.store);
        // Results do not reopen a final state: a store already there keeps its state and reason,
        // though its scales' results are still listed below.
        if (got != results.end() && !chain::IsFinalState(s.state)) {
            std::string reason;
            const std::string now = chain::StateFromResults(got->second, reason);
            // The local copy follows only when SetState returns true, so the page does not show a
            // state that the registry did not take.
            if (registry.SetState(j.id, s.store, now, reason)) {
                s.state = now;
                s.reason = reason;
            }
        }
        nlohmann::json store = {{"store", s.store}, {"state", s.state}, {"reason", s.reason}, {"due", s.due},
                                {"at", s.at},       {"wave", s.wave},   {"offlineSince", ""}};
        // A store that has not answered yet: is it offline, and since when?
        if (got == results.end() && !chain::IsFinalState(s.state) && s.state != "scheduled" && s.state != "waiting") {
            if (!gathered) {
                statuses = chain::GatherRetained(state.config, chain::AllStores("status"), state.options.quietMs, 10000);
                gathered = true;
            }
            const auto status = statuses.find(chain::StatusTopic(s.store));
            // A store with no status at all keeps an empty offlineSince, as nothing says that it
            // is offline; a status object without "online" counts as offline.
            if (status != statuses.end() && status->second.is_object() && !status->second.value("online", false)) {
                const auto since = registry.OfflineSince(s.store);
                // The registry's own time comes first; without one, the time in the store's status
                // stands in, or empty text when that has none either.
                store["offlineSince"] = since ? *since : status->second.value("at", std::string());
            }
        }
        nlohmann::json scales = nlohmann::json::array();
        // Fields that a result lacks get a default: no "scale" shows as "?", no "ok" counts as
        // failed, and no "count" stays null, which is not the same as a count of 0.
        if (got != results.end())
            for (const auto& r : got->second)
                scales.push_back({{"scale", r.value("scale", std::string("?"))},
                                  {"ok", r.value("ok", false)},
                                  {"count", r.contains("count") ? r["count"] : nlohmann::json()},
                                  {"error", r.value("error", std::string())},
                                  {"detail", r.value("detail", std::string())}});
        store["results"] = std::move(scales);
        stores.push_back(std::move(store));
    }
    // Made only after the loop above, so that its counts include the states just moved on in the
    // registry.
    nlohmann::json job = JobSummary(registry, j);
    job["stores"] = std::move(stores);
    job["warnings"] = Lines(untaken.str());
    return job;
}

// Answers the request itself with 404 when no registry is configured, so a caller only has to
// return on null and must not send a second answer. Each call opens a registry of its own, which
// lives as long as the returned pointer.
std::unique_ptr<chain::JobRegistry> OpenRegistry(HqState& state, httplib::Response& response) {
    if (state.config.registry.empty()) {
        SendError(response, 404, "the head office keeps no job registry");
        return nullptr;
    }
    return std::make_unique<chain::JobRegistry>(state.config.registry);
}

// POST /api/jobs?kind=items&name=prices.json&stores=S1,S2&scales=&notBefore=&expireHours=&canary=&abortAfter=&full=1
void Push(HqState& state, const httplib::Request& request, httplib::Response& response, const Caller& caller) {
    // All parameters are read before anything is written: a bad one ends at the 400 below, with no
    // upload file made and no audit entry.
    chain::PushRequest push;
    const auto kind = chain::JobKindFromName(request.get_param_value("kind"));
    const auto stores = Names(request.get_param_value("stores"));
    const auto scales = Names(request.get_param_value("scales"));
    const auto canary = Number(request.get_param_value("canary"), 0, 100000, 0);
    const auto abortAfter = Number(request.get_param_value("abortAfter"), -1, 100000, -1);
    // Without expireHours a job gets 7 * 24 = 168 hours. The limit is 24 * 366 = 8784 hours, or
    // 31,622,400 seconds after the conversion below.
    const auto expireHours = Number(request.get_param_value("expireHours"), 1, 24 * 366, 7 * 24);
    // Cancel is a job kind too, but it has a route of its own that names the job to cancel, so it
    // is refused as a push.
    if (!kind || *kind == chain::JobKind::Cancel || !stores || !scales || !canary || !abortAfter || !expireHours)
        return SendError(response, 400,
                         "a push is ?kind=KIND&stores=ID,ID&scales=NAME,NAME&canary=N&abortAfter=N&expireHours=H");
    push.kind = *kind;
    push.stores = *stores;
    push.scales = *scales;
    push.canary = *canary;
    push.abortAfter = *abortAfter;
    push.expireSeconds = static_cast<int64_t>(*expireHours) * 3600;
    push.notBefore = request.get_param_value("notBefore");
    push.full = request.get_param_value("full") == "1";
    // The operator is the signed-in caller and not a parameter, so nobody can push under another
    // user's name.
    push.operatorName = caller.user;
    std::ostringstream notes;
    // `push` holds only the address, so `notes` must live until PushJob has returned and its text
    // has been read.
    push.notes = &notes;
    const std::string given = request.get_param_value("name");
    const std::string shown = SafeName(given.empty() ? "upload.json" : given);
    std::string path;
    if (chain::JobCarriesData(*kind)) {
        const std::string ext = Extension(shown);
        if (ext != ".json" && ext != ".jsonl" && ext != ".csv") {
            state.audit.Record(caller.user, "push " + request.get_param_value("kind"),
                               shown + ": refused, not .json, .jsonl or .csv", false);
            return SendJson(response, {{"ok", false}, {"problems", {shown + ": a records file is .json, .jsonl or .csv"}}},
                            422);
        }
        // The file gets a random name and keeps only the extension of the one given, so two
        // uploads of prices.json at the same time do not overwrite each other.
        path = state.options.dataFolder + "/upload-" + RandomHex(8) + ext;
        // The temporary stream closes at the end of this statement, which flushes the data before
        // PushJob is given the path.
        std::ofstream(path, std::ios::binary) << request.body;
        push.dataFile = path;
    } else if (!request.body.empty()) {
        // A body sent with a kind that carries no data is refused, not silently dropped: the
        // sender evidently expected it to count.
        return SendError(response, 400, std::string("a ") + chain::JobKindName(*kind) + " job takes no file");
    }
    // The upload goes once checked (or refused), whatever the way out.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> removal(&path, [](const std::string* p) {
        // Runs when `removal` goes out of scope: after success, after a ChainError, and while any
        // other exception passes through. The error code keeps remove() from throwing inside a
        // deleter. `removal` points at `path`, so `path` has to be declared before it; an empty
        // path means that there was no upload.
        std::error_code ignored;
        if (!p->empty()) std::filesystem::remove(*p, ignored);
    });
    // Reads like "items from prices.json to S1,S2", or ends in "to every store" when no store is
    // named; success and refusal share this text in the audit log.
    const std::string what = std::string(chain::JobKindName(*kind)) + (path.empty() ? "" : " from " + shown) + " to " +
                             (push.stores.empty() ? std::string("every store") : request.get_param_value("stores"));
    try {
        const std::string id = chain::PushJob(state.config, push);
        state.audit.Record(caller.user, "push", what + ": job " + id, true);
        // 202 and not 200: the job has been issued, but what the stores make of it only shows
        // later, in the job's view.
        SendJson(response, {{"ok", true}, {"id", id}, {"notes", Lines(ReplaceAll(notes.str(), path, shown))}}, 202);
    } catch (const chain::ChainError& e) {
        // Messages may name the upload by its temporary path, which means nothing to the sender,
        // so the name given with the upload takes its place.
        std::vector<std::string> problems = Lines(path.empty() ? e.what() : ReplaceAll(e.what(), path, shown));
        // The audit entry keeps only the first problem, to stay one short text; the answer below
        // carries them all.
        state.audit.Record(caller.user, "push", what + ": refused, " + (problems.empty() ? "" : problems[0]), false);
        SendJson(response, {{"ok", false}, {"problems", problems}}, StatusOf(e));
    }
}

}  // namespace

// Registers the job routes. Lists and single jobs need a Viewer; the head office's audit and
// everything that changes something need a Manager. The handlers hold a reference to `state`,
// which therefore has to outlive the server.
void AddHqJobRoutes(httplib::Server& server, HqState& state) {
    auto& guard = *state.guard;
    server.Get("/api/jobs",
               guard.Read(Role::Viewer, [&state](const httplib::Request& request, httplib::Response& response, const Caller&) {
                   const auto limit = Number(request.get_param_value("limit"), 1, 1000, 50);
                   if (!limit) return SendError(response, 400, "limit is 1 to 1000");
                   const auto registry = OpenRegistry(state, response);
                   if (!registry) return;
                   nlohmann::json jobs = nlohmann::json::array();
                   for (const auto& j : registry->Jobs(*limit)) jobs.push_back(JobSummary(*registry, j));
                   SendJson(response, jobs);
               }));
    // The pattern admits no slash, so an id is a single path segment of 1 to 64 characters.
    server.Get(R"(/api/jobs/([A-Za-z0-9_.\-]{1,64}))",
               guard.Read(Role::Viewer, [&state](const httplib::Request& request, httplib::Response& response, const Caller&) {
                   const auto registry = OpenRegistry(state, response);
                   if (!registry) return;
                   const auto job = registry->Find(request.matches[1].str());
                   if (!job) return SendError(response, 404, "no job " + request.matches[1].str());
                   try {
                       // This read can also write: JobView moves stores' states on in the
                       // registry. It asks the broker as well, and its chain failures are answered
                       // with 502 whatever their kind.
                       SendJson(response, JobView(state, *registry, *job));
                   } catch (const chain::ChainError& e) {
                       SendError(response, 502, e.what());
                   }
               }));
    server.Post("/api/jobs",
                guard.Change(Role::Manager, [&state](const httplib::Request& request, httplib::Response& response,
                                                     const Caller& caller) { Push(state, request, response, caller); }));
    server.Post(R"(/api/jobs/([A-Za-z0-9_.\-]{1,64})/cancel)", guard.Change(Role::Manager, [&state](const httplib::Request& request,
                                                                                                    httplib::Response& response,
                                                                                                    const Caller& caller) {
        const auto registry = OpenRegistry(state, response);
        if (!registry) return;
        const std::string id = request.matches[1].str();
        // Looked up first, so an unknown id gives a plain 404 and leaves no entry in the audit
        // log.
        if (!registry->Find(id)) return SendError(response, 404, "no job " + id);
        const auto wait = Number(request.get_param_value("wait"), 1, 120, 10);
        if (!wait) return SendError(response, 400, "wait is 1 to 120 seconds for the stores' answers");
        // Counted before and after the cancel, so that the answer gives only the stores that
        // changed meanwhile: 2 before and 5 after make 3, even if the job had been partly
        // cancelled earlier.
        const auto cancelledNow = [&] {
            std::size_t n = 0;
            for (const auto& s : registry->Stores(id)) n += s.state == "cancelled" ? 1 : 0;
            return n;
        };
        const std::size_t before = cancelledNow();
        std::ostringstream said, notes;
        try {
            // The wait is asked in seconds and passed on in milliseconds, 10 becoming 10000; the
            // request stays open until the call returns.
            const int notCancelled = chain::CancelJob(state.config, *registry, caller.user, id, *wait * 1000, said, notes);
            const std::size_t cancelled = cancelledNow() - before;
            state.audit.Record(caller.user, "cancel", "job " + id + ": " + std::to_string(cancelled) + " stores cancelled",
                               true);
            SendJson(response, {{"cancelled", cancelled}, {"notCancelled", notCancelled}, {"notes", Lines(notes.str())}});
        } catch (const chain::ChainError& e) {
            state.audit.Record(caller.user, "cancel", "job " + id + ": " + e.what(), false);
            SendError(response, StatusOf(e), e.what());
        }
    }));
    // The head office's own audit log: every push, cancel, refusal and stop, from the command
    // line and from here alike.
    server.Get("/api/hq-audit",
               guard.Read(Role::Manager, [&state](const httplib::Request& request, httplib::Response& response, const Caller&) {
                   const auto limit = Number(request.get_param_value("limit"), 1, 1000, 200);
                   if (!limit) return SendError(response, 400, "limit is 1 to 1000");
                   const auto registry = OpenRegistry(state, response);
                   if (!registry) return;
                   nlohmann::json entries = nlohmann::json::array();
                   for (const auto& a : registry->AuditLog(*limit))
                       entries.push_back({{"seq", a.seq},
                                          {"at", a.at},
                                          {"operator", a.operatorName},
                                          {"action", a.action},
                                          {"job", a.job},
                                          {"stores", a.stores},
                                          {"detail", a.detail}});
                   SendJson(response, entries);
               }));
    server.Post("/api/dispatch", guard.Change(Role::Manager, [&state](const httplib::Request&, httplib::Response& response,
                                                                      const Caller& caller) {
        // Only the setting is checked here, as DispatchDue works from the configuration and needs
        // no registry opened by this handler.
        if (state.config.registry.empty()) return SendError(response, 404, "the head office keeps no job registry");
        try {
            const int published = chain::DispatchDue(state.config);
            state.audit.Record(caller.user, "dispatch", std::to_string(published) + " stores' jobs published", true);
            SendJson(response, {{"published", published}});
        } catch (const chain::ChainError& e) {
            state.audit.Record(caller.user, "dispatch", e.what(), false);
            SendError(response, StatusOf(e), e.what());
        }
    }));
    server.Post("/api/drift", guard.Change(Role::Manager, [&state](const httplib::Request& request,
                                                                   httplib::Response& response, const Caller& caller) {
        const auto body = JsonBody(request);
        const nlohmann::ordered_json asked = body ? *body : nlohmann::ordered_json();
        // Without a JSON object as the body, `stores` is nothing, and the request ends at the 400
        // below; an empty list is valid and means every store.
        const auto stores = asked.is_object() ? Names(TextMember(asked, "stores")) : std::nullopt;
        const auto& wait = Member(asked, "waitSeconds");
        // A null wait takes 30 seconds. A value that is no whole number, such as 1.5 or "30" in
        // quotes, becomes 0, which the range check below refuses.
        const int seconds = wait.is_number_integer() ? wait.get<int>() : wait.is_null() ? 30 : 0;
        if (!stores || seconds < 1 || seconds > 300)
            return SendError(response, 400, "a drift report is {\"stores\": \"S1,S2\" (empty: all), \"waitSeconds\": 1-300}");
        const auto registry = OpenRegistry(state, response);
        if (!registry) return;
        std::ostringstream report;
        try {
            const int drifting = chain::DriftReport(state.config, *registry, *stores, caller.user, seconds * 1000, 20, report);
            // Recorded as a success whatever the count, since a report that finds differences has
            // still done its work; only a ChainError is recorded as failed.
            state.audit.Record(caller.user, "drift", std::to_string(drifting) + " scales differ or unread", true);
            SendJson(response, {{"drifting", drifting}, {"lines", Lines(report.str())}});
        } catch (const chain::ChainError& e) {
            state.audit.Record(caller.user, "drift", e.what(), false);
            SendError(response, StatusOf(e), e.what());
        }
    }));
}

}  // namespace kalto::console
