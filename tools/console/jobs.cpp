/*
 * Runs work on scales in the background and publishes its progress. Start prepares a kept set and
 * passes a work function per scale to StartWork, which records the job and starts one thread for
 * each scale; RunScale logs in, does the work and notes the outcome. The job list, the jobs'
 * changing fields and the thread list are shared under one mutex, while the board's lock for a
 * scale keeps other work off it. Threads take the scale's lock first and the jobs' mutex only for
 * short updates.
 */
#include "tools/console/jobs.hpp"

#include <map>
#include <sstream>

#include "tools/console/audit_log.hpp"

namespace kalto::console {
namespace {
constexpr std::size_t DifferencesShown = 20;
// Beyond this many, the oldest job leaves the list, even if it still runs. Its threads share
// ownership of it, so they can finish and publish, but ToJson no longer finds it.
constexpr std::size_t JobsKept = 50;
}  // namespace

// The threads use this object, the board and the hub, so they must end before any of these goes
// away.
Jobs::~Jobs() { JoinAll(); }

int Jobs::Start(const std::string& kind, WorkingSet& set, const std::vector<std::size_t>& scales, bool verify,
                const std::string& user) {
    // One preparation per settings file, as a fleet push does.
    std::map<std::string, std::shared_ptr<cli::PreparedPush>> prepared;
    for (std::size_t i : scales) {
        const std::string settings = board.SettingsOf(i);
        if (!prepared.count(settings)) prepared[settings] = std::make_shared<cli::PreparedPush>(set.Prepare(settings));
        // A comparison is impossible without a verify function, so it is refused before a job
        // exists. A push lacking one still runs, without the read-back.
        if (kind == "compare" && !prepared[settings]->verify)
            throw cli::CliError(cli::Exit::Usage, "the scale cannot return its " + set.Kind().name + " to compare");
    }
    const bool readBack = verify || kind == "compare";
    // The outer function captures by reference, which holds only because StartWork calls it before
    // returning. The inner one runs later on a thread, so it captures copies; scales with the same
    // settings file share one prepared push and may use it at the same time.
    return StartWork(kind, set.Kind().name, scales, user, [&](std::size_t index) -> ScaleWork {
        auto push = prepared.at(board.SettingsOf(index));
        return [kind, readBack, push](cli::ScaleClient& session, cli::Progress& progress) {
            ScaleOutcome out;
            if (kind == "compare") {
                out.differences = push->verify(session, &progress);
                out.ok = out.differences.empty();
                out.detail = out.ok ? "the scale holds the " + push->what + " as kept"
                                    : std::to_string(out.differences.size()) + " differences";
                return out;
            }
            push->push(session, &progress);
            out.detail = push->what;
            out.ok = true;
            if (readBack && push->verify) {
                out.differences = push->verify(session, &progress);
                out.ok = out.differences.empty();
                out.detail += out.ok ? ", verified" : ", verify: " + std::to_string(out.differences.size()) + " differences";
            }
            return out;
        };
    });
}

int Jobs::StartWork(const std::string& kind, const std::string& what, const std::vector<std::size_t>& scales,
                    const std::string& user, const std::function<ScaleWork(std::size_t index)>& workFor) {
    auto job = std::make_shared<Job>();
    job->kind = kind;
    job->set = what;
    job->user = user;
    job->verify = kind == "compare";
    job->startedAt = UtcNow();
    for (std::size_t i : scales) {
        JobScale s;
        s.index = i;
        s.target = board.Target(i).Describe();
        job->scales.push_back(s);
    }
    // Held until all threads are started, so a new thread's first update waits until then. workFor
    // runs under this lock and must not call back into methods that take it, or it would deadlock.
    std::lock_guard<std::mutex> lock(mutex);
    // The newest job is never the one erased, so counting on from the last id gives no number
    // twice.
    job->id = jobs.empty() ? 1 : jobs.back()->id + 1;
    jobs.push_back(job);
    if (jobs.size() > JobsKept) jobs.erase(jobs.begin());
    Publish(*job);
    for (std::size_t slot = 0; slot < scales.size(); ++slot) {
        ScaleWork work = workFor(scales[slot]);
        threads.emplace_back([this, job, slot, work] { RunScale(job, slot, work); });
    }
    return job->id;
}

// Carries one scale from waiting through running to done or failed. Exceptions derived from
// std::exception end here as a failed outcome, since one leaving a thread would end the program.
void Jobs::RunScale(const std::shared_ptr<Job>& job, std::size_t slot, const ScaleWork& work) {
    const std::size_t index = job->scales[slot].index;
    const auto change = [&](auto f) {
        std::lock_guard<std::mutex> lock(mutex);
        f(job->scales[slot]);
        Publish(*job);
    };
    // Taken before the state becomes "running", so a scale busy with other work shows as waiting.
    // It is held to the end of the function, over the whole session.
    std::lock_guard<std::timed_mutex> busy(board.LockOf(index));
    const std::string what = job->kind + " " + job->set;
    board.Update(index, [&](ScaleState& s) { s.busyWith = what; });
    change([](JobScale& s) { s.state = "running"; });
    std::ostringstream unused;
    cli::Progress progress(unused, cli::ProgressStyle::Quiet);
    int64_t pulled = -1;
    progress.observer = [&](const std::string& label, int64_t done, int64_t total, bool finished, bool ok) {
        // Remembers the count of a successfully finished verify step. For the set "items" it
        // becomes the board's item count below; -1 means that nothing was read back, and the old
        // count stays.
        if (finished && ok && label.rfind("verify", 0) == 0) pulled = done;
        change([&](JobScale& s) {
            s.step = label;
            s.done = done;
            s.total = total;
        });
    };
    ScaleOutcome outcome;
    try {
        cli::ScaleClient session(board.OptionsFor(index, false));
        session.Open();
        board.Answered(index);
        outcome = work(session, progress);
        session.Close();
    } catch (const cli::CliError& e) {
        // Resets ok because the work may have failed at a later point, and the error text takes
        // the place of the summary. Only a CliError is also reported to the board as a failure of
        // the scale.
        outcome.ok = false;
        outcome.detail = e.what();
        board.Failed(index, e);
    } catch (const std::exception& e) {
        outcome.ok = false;
        outcome.detail = e.what();
    }
    // Cut only after the work has put the full number into the detail: with 57 differences, the
    // detail says 57 and the list keeps the first 20.
    if (outcome.differences.size() > DifferencesShown) outcome.differences.resize(DifferencesShown);
    const std::string stamp = UtcNow() + ": " + outcome.detail;
    // The board is brought up to date before the job shows the scale as finished. The stamp is
    // written for failures too, then carrying the error text.
    board.Update(index, [&](ScaleState& s) {
        s.busyWith.clear();
        if (job->kind == "push") s.lastPush = stamp;
        if (job->kind == "compare" || job->kind == "pull") s.lastPull = stamp;
        if (pulled >= 0 && job->set == "items") s.itemCount = pulled;
    });
    std::lock_guard<std::mutex> lock(mutex);
    JobScale& s = job->scales[slot];
    s.state = outcome.ok ? "done" : "failed";
    s.detail = outcome.detail;
    s.differences = outcome.differences;
    // Whichever thread finishes last settles the job. Setting this scale's state and testing the
    // others happen under one lock, so two threads ending together cannot both miss the end. With
    // done, failed and running the job stays running; once the third is over it is failed.
    bool allOver = true, anyFailed = false;
    for (const JobScale& other : job->scales) {
        allOver = allOver && (other.state == "done" || other.state == "failed");
        anyFailed = anyFailed || other.state == "failed";
    }
    if (allOver) job->state = anyFailed ? "failed" : "done";
    Publish(*job);
}

// Takes no lock itself: Publish, ToJson and List call it with the mutex held, and locking again
// would deadlock.
nlohmann::json Jobs::JobJson(const Job& job) const {
    nlohmann::json scales = nlohmann::json::array();
    for (const JobScale& s : job.scales) {
        scales.push_back({{"index", s.index},
                          {"target", s.target},
                          {"state", s.state},
                          {"step", s.step},
                          {"done", s.done},
                          {"total", s.total},
                          {"detail", s.detail},
                          {"differences", s.differences}});
    }
    return {{"id", job.id},       {"version", job.version},     {"kind", job.kind},
            {"set", job.set},     {"user", job.user},           {"verify", job.verify},
            {"state", job.state}, {"startedAt", job.startedAt}, {"scales", scales}};
}

// Raising the version and publishing happen under the caller's lock, so versions of a job reach
// the hub in rising order.
void Jobs::Publish(Job& job) {
    ++job.version;
    hub.Publish("job:" + std::to_string(job.id), JobJson(job).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Gives JSON null for a number that is unknown or whose job has been dropped from the list.
nlohmann::json Jobs::ToJson(int id) const {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& j : jobs) {
        if (j->id == id) return JobJson(*j);
    }
    return nullptr;
}

nlohmann::json Jobs::List() const {
    std::lock_guard<std::mutex> lock(mutex);
    nlohmann::json out = nlohmann::json::array();
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) out.push_back(JobJson(**it));
    return out;
}

void Jobs::JoinAll() {
    std::vector<std::thread> running;
    {
        // The threads are moved out under the lock but joined without it, because RunScale needs
        // the mutex to finish. A second call finds an empty list and returns at once.
        std::lock_guard<std::mutex> lock(mutex);
        running.swap(threads);
    }
    for (std::thread& t : running) t.join();
}

}  // namespace kalto::console
