/*
 * Keeps a shared table of scale states and sends the whole of it to the event hub on each change.
 * Job outcomes and checks both end in Update, which edits one entry, raises the version and
 * publishes under `mutex`. Separate locks serve a scale's work, a round of checks and the stopping
 * of the checker. `mutex` is not recursive and stays held during Publish, so neither a change
 * passed to Update nor the hub may call back into a method that takes it.
 */
#include "tools/console/scale_board.hpp"

#include "tools/console/audit_log.hpp"

namespace kalto::console {
namespace {

// A count not yet known goes out as null, which keeps it apart from a real 0.
nlohmann::json OrNull(const std::optional<int64_t>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }

}  // namespace

// `states` and `captures` are sized from the member `entries`, which is declared before them and
// so is already filled.
ScaleBoard::ScaleBoard(std::vector<cli::FleetEntry> e, std::string settings, EventHub& h)
    : entries(std::move(e)), settingsPath(std::move(settings)), hub(h), states(entries.size()), captures(entries.size()) {
    // A timed_mutex cannot be moved, so the vector holds pointers to them.
    for (std::size_t i = 0; i < entries.size(); ++i) locks.push_back(std::make_unique<std::timed_mutex>());
    std::lock_guard<std::mutex> lock(mutex);
    Publish();
}

ScaleBoard::~ScaleBoard() { Stop(); }

std::string ScaleBoard::SettingsOf(std::size_t i) const {
    const std::string& own = entries.at(i).target.settingsPath;
    return own.empty() ? settingsPath : own;
}

cli::SessionOptions ScaleBoard::OptionsFor(std::size_t i, bool forCheck) const {
    cli::SessionOptions o;
    o.target = entries.at(i).target;
    o.settingsPath = SettingsOf(i);
    // CaptureOf takes `mutex`, so OptionsFor must be called without it. The path is copied, so a
    // later SetCapture reaches only options built after it.
    o.capturePath = CaptureOf(i);
    if (forCheck) {  // a scale that does not answer is told within about a second
        o.retryInterval = 300;
        o.retryCount = 2;
    }
    return o;
}

void ScaleBoard::SetCapture(std::size_t i, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    captures.at(i) = path;
    ++version;
    Publish();
}

std::string ScaleBoard::CaptureOf(std::size_t i) const {
    std::lock_guard<std::mutex> lock(mutex);
    return captures.at(i);
}

nlohmann::json ScaleBoard::ToJson() const {
    std::lock_guard<std::mutex> lock(mutex);
    return Snapshot();
}

// The caller holds `mutex`, so the elements and the version they share belong to one moment.
nlohmann::json ScaleBoard::Snapshot() const {
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ScaleState& s = states[i];
        out.push_back({{"index", i},
                       {"version", version},
                       {"target", entries[i].target.Describe()},
                       {"line", entries[i].line},
                       {"state", s.state},
                       {"reason", s.reason},
                       {"checkedAt", s.checkedAt},
                       {"itemCount", OrNull(s.itemCount)},
                       {"saleCount", s.saleCount ? nlohmann::json(*s.saleCount) : nlohmann::json()},
                       {"lastPush", s.lastPush},
                       {"lastPull", s.lastPull},
                       {"busyWith", s.busyWith},
                       {"capturing", !captures[i].empty()}});
    }
    return out;
}

void ScaleBoard::Publish() {
    // With the default handler, dump throws on invalid UTF-8, so one bad byte in a reason would
    // stop the board from being published.
    hub.Publish("scales", Snapshot().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void ScaleBoard::Answered(std::size_t i) {
    Update(i, [](ScaleState& s) {
        s.state = "answering";
        s.reason.clear();
        s.checkedAt = UtcNow();
    });
}

void ScaleBoard::Failed(std::size_t i, const cli::CliError& error) {
    const bool noAnswer = error.Code() == cli::Exit::NoAnswer;
    const bool refused = error.Code() == cli::Exit::Refused;
    if (!noAnswer && !refused) return;  // the scale answered; the work failed on its own account
    Update(i, [&](ScaleState& s) {
        s.state = noAnswer ? "no answer" : "refused";
        s.reason = error.what();
        s.checkedAt = UtcNow();
    });
}

void ScaleBoard::CheckOne(std::size_t i) {
    // Tried without waiting, so a long job does not hold up the round. The lock lasts to the end
    // of the function, so the result is recorded before the next job gets the scale.
    std::unique_lock<std::timed_mutex> busy(LockOf(i), std::try_to_lock);
    if (!busy.owns_lock()) return;  // a job is on it: its own outcome tells the state
    try {
        cli::ScaleClient session(OptionsFor(i, true));
        session.Open();
        const auto sales = session.SaleCount();
        session.Close();
        Update(i, [&](ScaleState& s) {
            s.state = "answering";
            s.reason.clear();
            s.checkedAt = UtcNow();
            // When the session gives no count, the last known one stays.
            if (sales) s.saleCount = *sales;
        });
    } catch (const cli::CliError& e) {
        Update(i, [&](ScaleState& s) {
            // Codes other than Refused count as no answer here, whereas Failed leaves the state
            // alone for them.
            s.state = e.Code() == cli::Exit::Refused ? "refused" : "no answer";
            s.reason = e.what();
            s.checkedAt = UtcNow();
        });
    }
}

void ScaleBoard::CheckAll() {
    // A second caller waits for the running round to end, then does a round of its own.
    std::lock_guard<std::mutex> round(checkRound);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < entries.size(); ++i) threads.emplace_back([this, i] { CheckOne(i); });
    for (std::thread& t : threads) t.join();
}

void ScaleBoard::StartChecking(int seconds) {
    // A checker already running keeps its interval; the new one is ignored.
    if (seconds <= 0 || checker.joinable()) return;
    checker = std::thread([this, seconds] {
        std::unique_lock<std::mutex> lock(stopMutex);
        while (!stopping) {
            // Released during the round so that Stop can set the flag meanwhile. wait_for tests
            // the flag before it sleeps, so a stop during a round is not missed. The interval
            // counts from the end of a round.
            lock.unlock();
            CheckAll();
            lock.lock();
            stopSignal.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping; });
        }
    });
}

// Waits for a running round to end, and may be called again, as the destructor does. `stopping` is
// not set back, so a checker started later ends without checking.
void ScaleBoard::Stop() {
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        stopping = true;
    }
    stopSignal.notify_all();
    if (checker.joinable()) checker.join();
}

}  // namespace kalto::console
