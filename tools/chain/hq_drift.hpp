#pragma once
// `hq drift`: which scales differ from the item list they should hold. The list a store should
// hold is the last items job it finished (the registry's); what its scales hold is read back by
// an items-pull job; each desired item is compared field by field with the scale's (the kalto
// tool's CompareRecords), items the scale lacks and prices that changed at the scale included.
#include <ostream>
#include <string>
#include <vector>

#include "tools/chain/hq_config.hpp"
#include "tools/chain/job_registry.hpp"

namespace kalto::chain {

// One line per store and scale: STORE SCALE STATE DIFFERENCES, then every difference (at most
// `shown` per scale). Waits at most waitMs for the stores' read-backs. Answers the number of
// scales that differ, could not be read, or have no list to hold.
int DriftReport(const HqConfig& config, JobRegistry& registry, const std::vector<std::string>& stores,
                const std::string& operatorName, int waitMs, std::size_t shown, std::ostream& out);

}  // namespace kalto::chain
