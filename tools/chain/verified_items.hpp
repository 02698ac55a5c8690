#pragma once
// What the agent last verified each scale's item memory to hold: the items in the order of
// their places (place p in block p / 4, slot p % 4), the job that put them there and when. Kept
// in the agent's outbox database (a table of its own, one transaction per change), so it
// survives a crash and a restart. It is forgotten before a push starts writing (a push broken
// off leaves the memory unknown: the next push is a full one) and saved only after a push or a
// pull the scale confirmed.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/chain/sqlite_db.hpp"

namespace kalto::chain {

struct ScaleItems {
    nlohmann::json items = nlohmann::json::array();  // by place, from 0
    std::string job;                                 // the job that verified it
    std::string at;                                  // UTC
    bool full = false;                               // written whole (memory cleared first)
};

class VerifiedItems {
public:
    // Opens (and makes) the table in the outbox database at `path`; throws ChainError.
    explicit VerifiedItems(const std::string& path);

    std::optional<ScaleItems> Load(const std::string& scale);
    void Forget(const std::string& scale);
    void Save(const std::string& scale, const ScaleItems& state);

private:
    SqliteFile file;
};

}  // namespace kalto::chain
