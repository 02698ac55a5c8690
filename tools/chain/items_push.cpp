/*
 * Brings one scale's item memory to a job's list, by a delta where it can and by a full write
 * where it cannot. PushItemsList goes through its conditions in order, and the first that rules
 * out a delta sets `fallback` and hands the outcome so far to FullPush. A failure reported by the
 * scale ends the push instead, with no fallback.
 */
#include "tools/chain/items_push.hpp"

#include <map>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/chain_log.hpp"
#include "tools/chain/items_delta.hpp"

namespace kalto::chain {

namespace {

ItemsPushOutcome Failed(ItemsPushOutcome out, const ScaleFailure& failure) {
    out.failure = failure;
    return out;
}

ItemsPushOutcome FullPush(ScalePort& scale, VerifiedItems& state, const std::string& scaleName, const Job& job,
                          ItemsPushOutcome out) {
    out.mode = "full";
    // Forgotten before the memory is touched: if the clear or the write breaks off, the next push
    // finds no verified list and writes everything again.
    state.Forget(scaleName);
    if (const ScaleResult<> cleared = scale.ClearItems(); !cleared) return Failed(out, cleared.Failure());
    const ScaleResult<int32_t> written = scale.Push(JobKind::Items, job.data.dump());
    if (!written) return Failed(out, written.Failure());
    out.written = *written;
    state.Save(scaleName, ScaleItems{job.data, job.id, UtcNow(), true});
    return out;
}

}  // namespace

ItemsPushOutcome PushItemsList(ScalePort& scale, VerifiedItems& state, const std::string& scaleName, const Job& job,
                               std::size_t sampleBlocks, std::mt19937& random) {
    ItemsPushOutcome out;
    std::optional<ScaleItems> verified;
    try {
        verified = state.Load(scaleName);
    } catch (const ChainError& e) {
        // A list that cannot be loaded is logged and then treated as no verified list, so the push
        // goes on as a full one.
        Log(std::string("verified items of ") + scaleName + ": " + e.what());
    }
    if (job.full) {
        out.fallback = "a full push was asked for";
        return FullPush(scale, state, scaleName, job, out);
    }
    if (!verified) {
        out.fallback = "no verified list of this scale";
        return FullPush(scale, state, scaleName, job, out);
    }
    DeltaPlan plan = PlanDelta(verified->items, job.data);
    if (!plan.possible) {
        out.fallback = plan.whyNot;
        return FullPush(scale, state, scaleName, job, out);
    }
    const auto blocks = SampleBlocks(plan, verified->items.size(), sampleBlocks, random);
    std::map<int32_t, nlohmann::json> read;
    const ScaleResult<int32_t> got = scale.PullItemBlocks(blocks, [&](const std::string& json, int32_t place, int32_t) {
        read[place] = nlohmann::json::parse(json, nullptr, false);
        return true;
    });
    out.sampled = static_cast<int64_t>(blocks.size());
    // Nothing has been written yet, so the verified list is kept for the next attempt.
    if (!got) return Failed(out, got.Failure());
    const std::string difference = SampleDifference(verified->items, blocks, read);
    if (!difference.empty()) {
        out.fallback = "the scale differs from its verified list (" + verified->job + "): " + difference;
        return FullPush(scale, state, scaleName, job, out);
    }
    out.mode = "delta";
    out.changed = plan.changed;
    out.added = plan.added;
    // With nothing to write the verified list is not forgotten, but the save below still records
    // the new job and time.
    if (!plan.write.empty()) {
        state.Forget(scaleName);
        const ScaleResult<int32_t> written = scale.Push(JobKind::Items, plan.write.dump());
        if (!written) return Failed(out, written.Failure());
        out.written = *written;
    }
    // Saves the list by place, not in the job's order: verified items 1, 2 and a job listing 3, 2,
    // 1 give 1, 2, 3.
    state.Save(scaleName, ScaleItems{std::move(plan.after), job.id, UtcNow(), false});
    return out;
}

// The items must be in place order, since a later sample check takes their index as the place.
void SavePulledItems(VerifiedItems& state, const std::string& scaleName, const std::string& jobId,
                     const nlohmann::json& items) {
    state.Save(scaleName, ScaleItems{items, jobId, UtcNow(), false});
}

}  // namespace kalto::chain
