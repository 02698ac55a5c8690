#pragma once
// An item push prepared from a file: checked, in the host's code page, ready for any number
// of scales.
#include <memory>
#include <string>
#include <vector>

#include "tools/kalto/command_shapes.hpp"
#include "records/plu_json.hpp"
#include "tools/kalto/field_rules.hpp"
#include "tools/kalto/push_support.hpp"

namespace kalto::cli {

struct PluPlan {
    // The items read once into clusters of four, shared read-only by every scale of a fleet.
    std::vector<std::shared_ptr<const JsonPluCluster>> clusters;
    std::vector<int> lines;
    std::size_t count = 0;
    std::shared_ptr<std::vector<Ordered>> expected;  // with --verify: what the scale should hold
};

const RecordRules& PluRules();
// Reads and checks the whole file (throws CliError(BadInput) naming file, line and field).
std::shared_ptr<const PluPlan> MakePluPlan(const Context& ctx, const std::string& path, bool verify);
PushStep PluPushStep(std::shared_ptr<const PluPlan> plan);
VerifyStep PluVerifyStep(std::shared_ptr<const PluPlan> plan);
PreparedPush PreparePluPush(Context& ctx, const std::string& file, bool verify);

}  // namespace kalto::cli
