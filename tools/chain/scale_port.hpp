#pragma once
// How the agent drives one scale: the few operations its jobs need, over the library's public
// scale API (handle_scale.cpp). Kept small so the agent's logic does not care how a scale is
// reached. Each answers a result: its value, or the library's failure (the shared
// tools/kalto/scale_failure.hpp: the public code and the library's text).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/chain/job.hpp"
#include "tools/kalto/scale_failure.hpp"

namespace kalto::chain {

using cli::ScaleFailure;
using cli::ScaleResult;

struct ScaleEntry {
    std::string name;     // the store's name for it: deli1
    std::string target;   // udp:HOST[:PORT] or serial:PORT[:BAUD]
    std::string options;  // the handle options, key=value;...
};

// One record as the scale API hands it (UTF-8 JSON), its index from 0 and the total (-1 when
// not known). Answer false to stop the pull.
using RecordSink = std::function<bool(const std::string& json, int32_t index, int32_t total)>;

struct WeightReading {
    double weight = 0;
    bool stable = false;
};

class ScalePort {
public:
    virtual ~ScalePort() = default;
    // A push of a job's records (a JSON array text); answers the records written.
    virtual ScaleResult<int32_t> Push(JobKind kind, const std::string& json) = 0;
    // Every sale record; with close, the scale drops them after the last record was handed over
    // and the sink did not stop the pull. Answers the records delivered.
    virtual ScaleResult<int32_t> PullSales(bool close, const RecordSink& sink) = 0;
    virtual ScaleResult<int32_t> PullItems(const RecordSink& sink) = 0;
    // Only the items of these item-memory blocks (four places a block), the sink's index being
    // each item's place from 0; answers the items delivered.
    virtual ScaleResult<int32_t> PullItemBlocks(const std::vector<int32_t>& blocks, const RecordSink& sink) = 0;
    // Empties the item memory.
    virtual ScaleResult<> ClearItems() = 0;
    virtual ScaleResult<WeightReading> Weight() = 0;
};

// Opens a session (logs in): the scale, or why not.
ScaleResult<std::unique_ptr<ScalePort>> OpenScale(const ScaleEntry& entry);

}  // namespace kalto::chain
