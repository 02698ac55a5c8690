#pragma once
// `hq results JOB`, `hq jobs`, `hq cancel JOB`, `hq audit`: the job registry's view of the jobs,
// every targeted store on its own line, brought up to date from the results the stores left at
// the broker (retained) before it is shown.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/chain/hq_config.hpp"
#include "tools/chain/job_registry.hpp"

namespace kalto::chain {

// The state a store's results for one job say: "done" (every result ok), "failed", or
// "refused" (a whole-job result "refused: WHY"; `reason` then says WHY); `reason` of a failure
// is the first failed scale's error.
std::string StateFromResults(const std::vector<nlohmann::json>& results, std::string& reason);

// One line per store and scale: STORE SCALE STATE COUNT ERROR; a store without a result shows
// its registry state (queued, scheduled until T, offline since T, refused: why ...). Updates the
// registry from the results. Answers the number of targeted stores not done. A job the
// registry does not know is shown from its results alone (and counts as not done without any).
// `got`: the job's retained results (topic -> result) as GatherRetained gave them.
int ShowResults(const HqConfig& config, JobRegistry* registry, const std::string& job,
                const std::map<std::string, nlohmann::json>& got, int waitMs, std::ostream& out, std::ostream& err);

// The states the stores reported for the job (delivered, running, cancelled; signed, retained
// at the broker), each verified with its store's key and noted in the registry. Answers the
// topics read (for --clear).
std::vector<std::string> NoteJobStates(const HqConfig& config, JobRegistry* registry, const std::string& job, int waitMs,
                                       std::ostream& err);

// The newest jobs, one line each: JOB KIND OPERATOR ISSUED STORES and the count per state.
void PrintJobs(JobRegistry& registry, int limit, std::ostream& out);

// Cancels the job for every store that has not started it: at the head office for the stores it
// still waits for there (scheduled, a later wave), and by a signed cancel job for those it is
// queued at the broker for or delivered to, which the store honours unless it started the job.
// Waits up to waitMs for those stores' answers. Writes how many stores it was cancelled for to
// out, and each store it was not cancelled for with why to err; answers the number of those
// (running, finished, or no answer yet).
int CancelJob(const HqConfig& config, JobRegistry& registry, const std::string& operatorName, const std::string& job,
              int waitMs, std::ostream& out, std::ostream& err);

void PrintAudit(JobRegistry& registry, int limit, std::ostream& out);

}  // namespace kalto::chain
