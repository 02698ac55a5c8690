#pragma once
// A delta of a scale's item list: what to write so that a scale holding the verified list holds
// the desired one, and which blocks of its memory to read back first to see that it still holds
// the verified list (items can be edited at the scale itself).
//
// How the scale keeps items (and what a sample read checks): an item whose number the memory
// holds is replaced in its place, a new one takes the next free place after the last, and the
// memory is emptied only whole (there is no command that removes one item). So a list from which
// items were removed cannot be reached by a delta: that takes a full push (clear, write all).
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kalto::chain {

struct DeltaPlan {
    bool possible = false;
    std::string whyNot;                              // when not possible
    nlohmann::json write = nlohmann::json::array();  // changed items first, then new ones in list order
    std::vector<std::size_t> changedPlaces;          // where the changed items are
    nlohmann::json after = nlohmann::json::array();  // the memory by place once written
    std::size_t changed = 0;
    std::size_t added = 0;
};

// verified and desired: JSON arrays of item objects with their "LFCode".
DeltaPlan PlanDelta(const nlohmann::json& verified, const nlohmann::json& desired);

// The blocks to read back before the delta is written, at most `total` (never fewer than the
// three fixed ones below when the list is that long), each once, in rising order:
// - up to a quarter of `total` of the blocks the delta rewrites, spread over them: these confirm
//   that the items are where the verified list has them, so the writes land in place;
// - block 0, and the block where the list ends (and the one after it when the last is full):
//   items added at the scale show there;
// - the rest drawn at random from the whole list, a new draw at every push, so that over a few
//   pushes edits anywhere are found (the scheduled full push covers the rest).
std::vector<int32_t> SampleBlocks(const DeltaPlan& plan, std::size_t listSize, std::size_t total, std::mt19937& random);

// The first difference between what the blocks read hold (place -> item) and the verified list
// by place; "" when they agree. "HotKey" is not compared (a block read does not give it).
std::string SampleDifference(const nlohmann::json& verified, const std::vector<int32_t>& blocks,
                             const std::map<int32_t, nlohmann::json>& read);

}  // namespace kalto::chain
