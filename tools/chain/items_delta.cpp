/*
 * Compares a scale's verified item list with the wanted one and checks samples of the scale's
 * memory against it. An index in the verified array is the item's place in memory, counted from 0,
 * and everything here rests on that. PlanDelta finds the places that change, SampleBlocks turns
 * them into block numbers to read, and SampleDifference compares what was read with the verified
 * list.
 */
#include "tools/chain/items_delta.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "tools/kalto/push_support.hpp"

namespace kalto::chain {

namespace {

constexpr std::size_t PlacesPerBlock = 4;
constexpr int32_t MemoryBlocks = 5120;  // a full memory: 20480 items

// The code is the field's JSON text, so the number 5 and the string "5" are two different codes.
// Empty means the field is missing.
std::string CodeOf(const nlohmann::json& item) {
    const auto it = item.find("LFCode");
    return it == item.end() ? std::string() : it->dump();
}

// Places 0 to 3 are block 0, place 4 starts block 1.
int32_t BlockOf(std::size_t place) { return static_cast<int32_t>(place / PlacesPerBlock); }

}  // namespace

DeltaPlan PlanDelta(const nlohmann::json& verified, const nlohmann::json& desired) {
    DeltaPlan plan;
    std::unordered_map<std::string, std::size_t> placeOf;
    for (std::size_t p = 0; p < verified.size(); ++p) placeOf.emplace(CodeOf(verified[p]), p);
    std::set<std::string> wanted;
    nlohmann::json added = nlohmann::json::array();
    plan.after = verified;
    for (const auto& item : desired) {
        const std::string code = CodeOf(item);
        if (code.empty() || !wanted.insert(code).second) {
            plan.whyNot = "the list holds an item without a number or one twice";
            // An early return can leave `write` and `changedPlaces` partly filled, so they count
            // only when `possible` is true.
            return plan;
        }
        const auto held = placeOf.find(code);
        if (held == placeOf.end()) {
            added.push_back(item);
        } else if (verified[held->second] != item) {
            plan.write.push_back(item);
            plan.changedPlaces.push_back(held->second);
            plan.after[held->second] = item;
        }
    }
    std::size_t removed = 0;
    for (const auto& [code, place] : placeOf) removed += wanted.count(code) ? 0 : 1;
    if (removed > 0) {
        plan.whyNot = std::to_string(removed) +
                      " items left the list (a scale removes items only by clearing its whole memory)";
        return plan;
    }
    // Counted before the new items are appended, while `write` holds the changed ones alone.
    plan.changed = plan.write.size();
    plan.added = added.size();
    for (auto& item : added) {
        // Copied here first, because the next line moves the item away.
        plan.after.push_back(item);
        plan.write.push_back(std::move(item));
    }
    plan.possible = true;
    return plan;
}

std::vector<int32_t> SampleBlocks(const DeltaPlan& plan, std::size_t listSize, std::size_t total, std::mt19937& random) {
    std::set<int32_t> chosen;
    // Where the changes land, spread over them.
    const std::size_t touchedShare = std::max<std::size_t>(1, total / 4);
    std::vector<int32_t> touched;
    for (const auto p : plan.changedPlaces) touched.push_back(BlockOf(p));
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    const std::size_t take = std::min(touched.size(), touchedShare);
    // Picks evenly spaced entries: with total 8 the share is 2, and of 10 touched blocks indexes 0
    // and 5 are taken. With nothing touched the loop does not run, so there is no division by
    // zero.
    for (std::size_t i = 0; i < take; ++i) chosen.insert(touched[i * touched.size() / take]);
    // The ends: items added at the scale appear after the last place of the list.
    chosen.insert(0);
    if (listSize > 0) chosen.insert(BlockOf(listSize - 1));
    // With 8 items the list ends in block 1 and this adds block 2; with 7 items both are block 1.
    // At 20480 items the next block would be 5120, past the memory, and is left out.
    if (BlockOf(listSize) < MemoryBlocks) chosen.insert(BlockOf(listSize));
    // Random blocks of the list for the rest.
    const int32_t blocks = BlockOf(listSize == 0 ? 0 : listSize - 1) + 1;
    std::uniform_int_distribution<int32_t> pick(0, blocks - 1);
    // Draws that repeat a block add nothing, so the number of tries is capped; otherwise a short
    // list could keep the loop from ending.
    for (std::size_t tries = 0;
         chosen.size() < total && chosen.size() < static_cast<std::size_t>(blocks) + 1 && tries < 4 * total; ++tries)
        chosen.insert(pick(random));
    return {chosen.begin(), chosen.end()};
}

std::string SampleDifference(const nlohmann::json& verified, const std::vector<int32_t>& blocks,
                             const std::map<int32_t, nlohmann::json>& read) {
    for (const int32_t b : blocks) {
        for (std::size_t slot = 0; slot < PlacesPerBlock; ++slot) {
            const std::size_t place = static_cast<std::size_t>(b) * PlacesPerBlock + slot;
            const auto got = read.find(static_cast<int32_t>(place));
            const std::string where = "place " + std::to_string(place + 1) + " (block " + std::to_string(b) + ")";
            // Places past the list must be empty: with 6 items verified, block 1 also covers
            // places 6 and 7, and an item found there is reported.
            if (place >= verified.size()) {
                if (got != read.end())
                    return where + " holds item " + CodeOf(got->second) + ", past the " + std::to_string(verified.size()) +
                           " items verified (added at the scale)";
                continue;
            }
            const auto& want = verified[place];
            if (got == read.end()) return where + ": item " + CodeOf(want) + " is missing on the scale";
            cli::Ordered expected = cli::Ordered::parse(want.dump());
            expected.erase("HotKey");
            const auto differences = cli::CompareRecords("item", "LFCode", {expected},
                                                         {cli::Ordered::parse(got->second.dump())}, expected);
            if (!differences.empty())
                return where + ": " + differences.front() + (differences.size() > 1 ? " (and more)" : "");
        }
    }
    return "";
}

}  // namespace kalto::chain
