/*
 * Turns the arguments of the two chain commands into one call of the chain tools and an exit code.
 * One CLI11 application is built for either command; the hq subcommands are added for hq alone and
 * their options write into locals of the function. After parsing, --check is answered first, then
 * the agent runs, or the head office configuration is read and a chain of ifs finds the parsed
 * subcommand, with collecting sales as what remains. Agent and collector both block in StopSignal
 * until told to end. A ChainError thrown after the --check step becomes one line on err and the
 * exit code of its class.
 */
#include "tools/chain/chain_commands.hpp"

#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <pthread.h>

#include <CLI/CLI.hpp>

#include "tools/chain/agent.hpp"
#include "tools/chain/chain_check.hpp"
#include "tools/chain/chain_error.hpp"
#include "tools/chain/chain_log.hpp"
#include "tools/chain/hq_collect.hpp"
#include "tools/chain/hq_drift.hpp"
#include "tools/chain/hq_jobs.hpp"
#include "tools/chain/hq_push.hpp"
#include "tools/chain/hq_query.hpp"
#include "tools/chain/hq_sales.hpp"
#include "tools/chain/sales_db.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

namespace {

// kalto's exit codes (tools/kalto/exit_codes.hpp); a failure's class gives its own (ExitFor).
constexpr int ExitFailed = static_cast<int>(cli::Exit::Failed), ExitUsage = static_cast<int>(cli::Exit::Usage),
              ExitBadInput = static_cast<int>(cli::Exit::BadInput);

// Blocks SIGINT and SIGTERM in every thread started after this, then waits for one of them
// (or for `idle` to say stop, checked every second).
class StopSignal {
public:
    // The signal mask is inherited by threads at their start, so the object has to exist before
    // the agent or the collector starts any; a thread without the mask could take the signal and
    // end the process before Stop has run. The previous mask is kept for the destructor.
    StopSignal() {
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    // A second SIGINT sent during the shutdown stays pending while blocked and can be delivered
    // once the old mask is back. That happens after the agent or collector is destroyed, since
    // both are declared after this object.
    ~StopSignal() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    template <typename Idle>
    void Wait(Idle idle) {
        // The timeout is what lets idle be asked at all. sigtimedwait gives the signal's number,
        // or -1 on a timeout or an interruption, and both of the latter lead to idle, so it may be
        // asked a little early.
        const timespec second{1, 0};
        for (;;) {
            if (sigtimedwait(&set, nullptr, &second) > 0) return;
            if (idle()) return;
        }
    }

private:
    sigset_t set{}, old{};
};

// The operator of a push for the audit log: as given, else KALTO_OPERATOR, else the login name.
std::string OperatorName(const std::string& given) {
    if (!given.empty()) return given;
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("KALTO_OPERATOR"); env && *env) return env;
    if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
    // A user id without an account entry, as containers often have, still gives the log something
    // to name: user 1000 becomes "uid 1000".
    return "uid " + std::to_string(::getuid());
}

// Null when the configuration names no registry; the results command then goes on with a null
// registry.
std::unique_ptr<JobRegistry> OpenRegistry(const HqConfig& config) {
    if (config.registry.empty()) return nullptr;
    return std::make_unique<JobRegistry>(config.registry);
}

// Checks the form and not the calendar: 2024-02-31 passes, 2024-2-3 fails by its length.
bool IsDay(const std::string& d) {
    // The length is tested first, which keeps the two index reads inside the string.
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (std::size_t i = 0; i < d.size(); ++i)
        if (i != 4 && i != 7 && !std::isdigit(static_cast<unsigned char>(d[i]))) return false;
    return true;
}

// The same clock the collector stamps its messages with, so the two can be subtracted; being
// monotonic, it does not let a change of the system time end or stretch the idle wait.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int RunAgent(const std::string& configPath) {
    AgentConfig config = ReadAgentConfig(configPath);
    // Made after the configuration is read, so Ctrl-C still ends a start that hangs there, and
    // before the agent, whose threads must inherit the mask.
    StopSignal stop;
    Agent agent(std::move(config));
    agent.Start();
    // The agent has no idle end: only a signal gets past this line.
    stop.Wait([] { return false; });
    agent.Stop();
    return 0;
}

}  // namespace

bool IsChainCommand(const std::string& name) { return name == "agent" || name == "hq"; }

std::vector<std::pair<std::string, std::string>> ChainCommandSummaries() {
    return {{"agent", "the store agent (a service): jobs to scales, sales out"},
            {"hq", "the head office: jobs, status, results, sales of stores"}};
}

int RunChainCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || !IsChainCommand(args[0])) {
        err << "expected agent or hq\n";
        return ExitUsage;
    }
    CLI::App app(args[0] == "agent" ? "The store agent: runs the head office's jobs on the store's scales and sends its sales"
                                    : "The head office: jobs to stores, their status, results and sales over the broker",
                 "kalto " + args[0]);
    std::string configPath;
    app.add_option("-c,--config", configPath, "configuration file (JSON)")->required();
    bool check = false;
    app.add_flag("--check", check,
                 "test the configuration: files readable, secrets private, keys long enough, the broker reachable");
    // None is allowed here because agent has no subcommands and hq --check needs none; a missing
    // hq subcommand is caught after the parse.
    app.require_subcommand(0, 1);

    // hq subcommands
    std::string storesArg, kindName, dataFile, settingsFile, jobId, folder, database, salesFormat, salesOutput, day;
    SalesQuery salesQuery;
    std::vector<std::string> scales;
    int waitMs = 1500, idleSeconds = 0;
    bool clear = false;
    CLI::App* push = nullptr;
    CLI::App* status = nullptr;
    CLI::App* results = nullptr;
    CLI::App* collect = nullptr;
    CLI::App* salesQueryCommand = nullptr;
    CLI::App* jobs = nullptr;
    CLI::App* audit = nullptr;
    CLI::App* cancel = nullptr;
    CLI::App* dispatch = nullptr;
    CLI::App* drift = nullptr;
    std::string operatorName, notBefore, rollbackOf;
    // In hours, 168 by default; turned into seconds when the push request is filled.
    int64_t expiresHours = 7 * 24;
    std::vector<std::string> groupFiles;
    // An --abort-after that is not given is passed on as -1, because 0 is a limit of its own: more
    // than 0 failed stores means the first failure.
    int canary = 0, abortAfter = -1;
    bool fullPush = false;
    std::string separator;
    int limit = 20;
    if (args[0] == "hq") {
        push = app.add_subcommand("push", "publish a signed job to stores (QoS 1; offline stores get it later)");
        push->add_option("--stores", storesArg,
                         "store ids (S001,S002), a file of them (one a line), or all (a rollback: the job's stores)");
        push->add_option("--scales", scales, "only these scales of each store (default: all)")->delimiter(',');
        // Not required by the parser, since a rollback may leave it out. Positional arguments are
        // filled in the order they are added, so the kind has to be added before the records file.
        push->add_option("kind", kindName,
                         "items, hotkeys, messages, nutrition-table, nutrition, sales, items-pull, weight, ping");
        push->add_option("--operator", operatorName,
                         "who pushes, for the audit log (default: KALTO_OPERATOR, else the login name)");
        push->add_option("--not-before", notBefore,
                         "publish it at this time of each store (YYYY-MM-DD hh:mm, its timeZone): held until hq dispatch");
        push->add_option("--expires", expiresHours, "not run later than this many hours after the push (default: a week)");
        push->add_option("--rollback", rollbackOf, "republish, to the stores of this job, the records it replaced");
        push->add_option("--groups", groupFiles,
                         "a rollout: stores files, one per wave, published wave after wave by hq dispatch")
            ->delimiter(',');
        push->add_option("--canary", canary, "a rollout: these many stores first, the rest once they finished");
        push->add_option("--abort-after", abortAfter, "stop the rollout when more than this many stores failed");
        push->add_flag("--full", fullPush,
                       "items: clear each scale and write the whole list (else only what changed since the list "
                       "the store verified; a store's fullPushEveryDays makes one due anyway)");
        push->add_option("file", dataFile, "the records file (.json array, .jsonl or .csv) for the pushes, checked whole");
        push->add_option("--settings", settingsFile, "check the file with this scale settings file (as kalto --settings)");
        push->add_option("--separator", separator, "a CSV file's column separator: , ; or tab (default: from its header row)");
        status = app.add_subcommand("status", "every store's retained status as a table");
        status->add_option("--wait", waitMs, "milliseconds of quiet that end the gathering")->default_val(1500);
        results = app.add_subcommand("results", "a job's results per store and scale");
        results->add_option("job", jobId, "the job id hq push printed")->required();
        results->add_option("--wait", waitMs, "milliseconds of quiet that end the gathering")->default_val(1500);
        results->add_flag("--clear", clear, "then remove them from the broker (they are retained until then)");
        jobs = app.add_subcommand("jobs", "the newest jobs of the registry with their stores' states");
        jobs->add_option("--limit", limit, "how many (default 20)");
        audit = app.add_subcommand("audit", "the audit log: who pushed, rolled back or cancelled what, newest first");
        audit->add_option("--limit", limit, "how many (default 20)");
        cancel = app.add_subcommand("cancel", "cancel a job for every store that has not started it (exit 1 when one has)");
        cancel->add_option("job", jobId, "the job id")->required();
        cancel->add_option("--operator", operatorName, "who cancels (default: KALTO_OPERATOR, else the login name)");
        cancel->add_option("--wait", waitMs, "milliseconds to wait for the stores' answers to a cancel")->default_val(15000);
        drift = app.add_subcommand("drift", "which scales differ from the item list they should hold (reads them back)");
        drift->add_option("--stores", storesArg, "ids separated by commas, or a stores file (default: all)");
        drift->add_option("--wait", waitMs, "milliseconds to wait for the read-backs")->default_val(120000);
        dispatch = app.add_subcommand("dispatch", "publish the scheduled jobs that are due (run it every minute)");
        collect = app.add_subcommand("collect", "collect the stores' sales into the sales database (or files)");
        auto* sales = collect->add_subcommand("sales", "sales batches, each stored once, duplicates dropped")->fallthrough();
        // Makes a bare "hq collect" a usage error. The end of the dispatch relies on it: what no
        // earlier branch took is collect sales.
        collect->require_subcommand(1);
        auto* toDb = sales->add_option("--db", database,
                                       "an SQLite file or a postgresql:// URL (default: the configuration's salesDatabase)");
        // Giving both --db and -o is a usage error, while a salesDatabase in the configuration is
        // simply passed over when a folder is named.
        sales->add_option("-o,--output", folder, "one file per batch in this folder instead of the database")->excludes(toDb);
        sales->add_option("--idle-exit", idleSeconds, "stop after this many seconds without a batch (0: run until stopped)");
        salesQueryCommand = app.add_subcommand("sales", "the collected sales from the sales database");
        salesQueryCommand->add_option("--db", database,
                                      "an SQLite file or a postgresql:// URL (default: the configuration's)");
        salesQueryCommand->add_option("--store", salesQuery.store, "only this store");
        salesQueryCommand->add_option("--scale", salesQuery.scale, "only this scale (name)");
        // Excluded with --from and --to because it later overwrites both ends of the range.
        auto* oneDay = salesQueryCommand->add_option("--day", day, "only this day of SaleTime (YYYY-MM-DD)");
        salesQueryCommand->add_option("--from", salesQuery.dayFrom, "from this day on (YYYY-MM-DD)")->excludes(oneDay);
        salesQueryCommand->add_option("--to", salesQuery.dayTo, "up to and with this day (YYYY-MM-DD)")->excludes(oneDay);
        salesQueryCommand->add_option("--format", salesFormat, "csv, json or jsonl (default: from -o, else jsonl)");
        salesQueryCommand->add_option("-o,--output", salesOutput, "write to this file (replaced when complete)");
    }
    // CLI11 takes a vector of arguments from its back, so they are handed over reversed, and
    // rend() - 1 leaves out args[0]. From hq status -c h.json this makes h.json, -c, status.
    std::vector<std::string> rest(args.rbegin(), args.rend() - 1);
    try {
        app.parse(rest);
    } catch (const CLI::ParseError& e) {
        // A request for help arrives as a ParseError too; exit prints it and gives 0. CLI11's
        // other numbers are all replaced by the usage code, so they cannot be mistaken for kalto's
        // own.
        return app.exit(e, out, err) == 0 ? 0 : ExitUsage;
    }
    // Stands before the test for a missing subcommand, so --check works with the configuration
    // alone; a subcommand named beside it is parsed but not run.
    if (check) return args[0] == "agent" ? CheckAgentConfig(configPath, out) : CheckHqConfig(configPath, out);
    if (args[0] == "hq" && app.get_subcommands().empty()) {
        err << app.help();
        return ExitUsage;
    }
    try {
        // Has to stay ahead of the subcommand tests: for agent the subcommand pointers were never
        // set, and the tests below dereference them.
        if (args[0] == "agent") return RunAgent(configPath);
        const HqConfig config = ReadHqConfig(configPath);
        if (push->parsed()) {
            PushRequest r;
            // A rollback without a kind counts as one of items; a kind that is given is kept.
            if (kindName.empty() && !rollbackOf.empty()) kindName = "items";
            const auto kind = JobKindFromName(kindName);
            if (!kind) {
                err << "unknown job kind " << kindName << "\n";
                return ExitUsage;
            }
            r.kind = *kind;
            r.scales = scales;
            r.dataFile = dataFile;
            r.settingsFile = settingsFile;
            r.separator = separator;
            r.operatorName = OperatorName(operatorName);
            r.notBefore = notBefore;
            // The default of 168 hours becomes 604800 seconds.
            r.expireSeconds = expiresHours * 3600;
            r.rollbackOf = rollbackOf;
            r.full = fullPush;
            if (fullPush && r.kind != JobKind::Items) {
                err << "--full is for items jobs\n";
                return ExitUsage;
            }
            // A rollback takes its records from the earlier job, so a file beside it is a
            // contradiction. The id is tested for its form only at this point, not looked up.
            if (!rollbackOf.empty() && (!dataFile.empty() || !IsValidName(rollbackOf))) {
                err << "--rollback JOB takes no file\n";
                return ExitUsage;
            }
            // Notes go to err so that out carries just what PushJob returns, the job id, and a
            // script can capture it.
            r.notes = &err;
            // Exactly one source of stores may be named. --stores with --rollback adds up to 2 and
            // naming nothing gives 0; both are refused, so a push to every store has to be asked
            // for with the word all.
            if ((storesArg.empty() ? 0 : 1) + (rollbackOf.empty() ? 0 : 1) + (groupFiles.empty() ? 0 : 1) != 1) {
                err << "name the stores once: --stores FILE|all, --groups FILE,FILE... or (a rollback, to its job's stores) none\n";
                return ExitUsage;
            }
            // The order of the files is the order of the waves. A file without stores ends the
            // command before anything is published, rather than leaving an empty wave.
            for (const auto& g : groupFiles) {
                r.groups.push_back(ReadStoresFile(g));
                if (r.groups.back().empty()) {
                    err << "the stores file " << g << " names no store\n";
                    return ExitBadInput;
                }
            }
            r.canary = canary;
            r.abortAfter = abortAfter;
            if (!storesArg.empty() && storesArg != "all") r.stores = ReadStoresArgument(storesArg);
            // "all" leaves r.stores empty, so a file that names no store would look just the same
            // to PushJob; it is stopped here so that an empty file cannot turn into a push to all
            // stores.
            if (!storesArg.empty() && storesArg != "all" && r.stores.empty()) {
                err << "the stores file names no store\n";
                return ExitBadInput;
            }
            out << PushJob(config, r) << "\n";
            return 0;
        }
        if (status->parsed()) {
            const auto got = GatherRetained(config, AllStores("status"), waitMs, 30000);
            return PrintStatus(config, got, out) == 0 ? 0 : ExitFailed;
        }
        if (results->parsed()) {
            // The id becomes part of a topic filter in the next step, so its form is checked
            // before the broker is asked. The + after it matches one level, the scale.
            if (!IsValidName(jobId)) {
                err << "bad job id\n";
                return ExitUsage;
            }
            const auto got = GatherRetained(config, AllStores("results/" + jobId + "/+"), waitMs, 30000);
            auto registry = OpenRegistry(config);
            const auto stateTopics = NoteJobStates(config, registry.get(), jobId, waitMs, err);
            const int notDone = ShowResults(config, registry.get(), jobId, got, waitMs, out, err);
            // Clearing comes after ShowResults because the retained messages are gone from the
            // broker afterwards. With no results gathered, this step is skipped and the stores'
            // states can still be cleared below.
            if (clear && !got.empty()) {
                std::vector<std::string> topics;
                for (const auto& [topic, result] : got) topics.push_back(topic);
                const int cleared = ClearRetained(config, topics, 30000);
                err << cleared << " of " << topics.size() << " results of " << jobId << " removed from the broker\n";
                // A partial removal, say 3 of 4, fails the command at once, and the stores' states
                // stay on the broker.
                if (cleared != static_cast<int>(topics.size())) return ExitFailed;
            }
            if (clear && !stateTopics.empty()) {
                const int cleared = ClearRetained(config, stateTopics, 30000);
                err << cleared << " of " << stateTopics.size() << " stores' states of " << jobId
                    << " removed from the broker\n";
                if (cleared != static_cast<int>(stateTopics.size())) return ExitFailed;
            }
            // With the clearing done, the exit code speaks of the job itself: any count other than
            // 0 from ShowResults gives the failed code.
            return notDone == 0 ? 0 : ExitFailed;
        }
        if (jobs->parsed()) {
            // Listing works from the registry alone; PrintJobs gets no broker settings. The audit
            // log below is read the same way.
            JobRegistry registry(config.registry);
            PrintJobs(registry, limit, out);
            return 0;
        }
        if (audit->parsed()) {
            JobRegistry registry(config.registry);
            PrintAudit(registry, limit, out);
            return 0;
        }
        if (cancel->parsed()) {
            JobRegistry registry(config.registry);
            // The form is tested first, so an id of the wrong form never reaches the registry's
            // lookup. Both cases give the same message.
            if (!IsValidName(jobId) || !registry.Find(jobId)) {
                err << "job " << jobId << " is not in the registry\n";
                return ExitUsage;
            }
            return CancelJob(config, registry, OperatorName(operatorName), jobId, waitMs, out, err) == 0 ? 0 : ExitFailed;
        }
        if (drift->parsed()) {
            JobRegistry registry(config.registry);
            const auto stores = storesArg.empty() || storesArg == "all" ? std::vector<std::string>()
                                                                        : ReadStoresArgument(storesArg);
            return DriftReport(config, registry, stores, OperatorName(operatorName), waitMs, 20, out) == 0 ? 0 : ExitFailed;
        }
        if (dispatch->parsed()) {
            out << DispatchDue(config) << " stores' jobs published\n";
            return 0;
        }
        if (salesQueryCommand->parsed()) {
            // One day is a range with equal ends: --day 2024-05-03 sets both to it, and the upper
            // end counts in. Done before the check below, which thereby covers --day as well.
            if (!day.empty()) salesQuery.dayFrom = salesQuery.dayTo = day;
            // An empty end is an open one and passes unchecked.
            for (const auto* d : {&salesQuery.dayFrom, &salesQuery.dayTo})
                if (!d->empty() && !IsDay(*d)) {
                    err << "a day is written YYYY-MM-DD, not \"" << *d << "\"\n";
                    return ExitUsage;
                }
            const auto db = OpenSalesDatabase(database.empty() ? config.salesDatabase : database);
            const int64_t n = WriteSales(*db, salesQuery, salesFormat, salesOutput, out);
            // The count goes to err and only when a file was named, so that sales printed on out
            // are not mixed with other text.
            if (!salesOutput.empty()) err << n << " sales written to " << salesOutput << "\n";
            return 0;
        }
        // Declared before the collector so that its threads start with the signals blocked.
        StopSignal stop;
        std::unique_ptr<BatchStore> store;
        // The folder wins over any database, and --db wins over the configuration's salesDatabase.
        if (!folder.empty()) store = std::make_unique<BatchFiles>(folder);
        else store = OpenSalesDatabase(database.empty() ? config.salesDatabase : database);
        SalesCollector collector(config, std::move(store));
        collector.Start();
        // Gives the idle time a starting point before the first batch. With --idle-exit 60 and a
        // start at 5000 ms, a collector that hears nothing ends once the clock is past 65000 ms.
        const int64_t started = SteadyMs();
        stop.Wait([&] {
            if (idleSeconds <= 0) return false;
            const int64_t last = std::max(collector.LastMessageMs(), started);
            return SteadyMs() - last > idleSeconds * 1000LL;
        });
        // Stop drains the queue and joins the writer thread, so the counts logged next are final;
        // read earlier, they could miss the last group.
        collector.Stop();
        Log("collect: " + std::to_string(collector.BatchesWritten()) + " batches (" +
            std::to_string(collector.SalesWritten()) + " sales) stored, " + std::to_string(collector.Duplicates()) +
            " duplicates dropped, " + std::to_string(collector.Receipts()) + " receipts sent");
        return 0;
    } catch (const ChainError& e) {
        err << "kalto " << args[0] << ": " << e.what() << "\n";
        return static_cast<int>(ExitFor(e.Kind()));
    }
}

}  // namespace kalto::chain
