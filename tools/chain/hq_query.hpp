#pragma once
// `hq status` and `hq results JOB`: the retained messages of every store, gathered until the
// broker has been quiet for a moment, shown as a table; `hq results JOB --clear` removes them.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/chain/hq_config.hpp"

namespace kalto::chain {

// topic -> payload of every retained message matching the pattern. Waits until no message came
// for quietMs (after the connection), at most maxMs. Throws ChainError when there is no connection.
std::map<std::string, nlohmann::json> GatherRetained(const HqConfig& config, const std::string& pattern, int quietMs,
                                                     int maxMs);

// Removes the retained messages of these topics (an empty retained message each, as MQTT
// has it) and waits for the broker's acknowledgements, at most maxMs. Answers how many the
// broker acknowledged. Throws ChainError when there is no connection.
int ClearRetained(const HqConfig& config, const std::vector<std::string>& topics, int maxMs);

// One line per store: STORE ONLINE SCALES OUTBOX REFUSED LAST-JOB AT. Answers the number of
// stores shown offline (or never heard from, for stores of the configuration).
int PrintStatus(const HqConfig& config, const std::map<std::string, nlohmann::json>& statuses, std::ostream& out);
// One line per store and scale: STORE SCALE OK COUNT ERROR. Answers the number of failed results.
int PrintResults(const std::map<std::string, nlohmann::json>& results, std::ostream& out);

}  // namespace kalto::chain
