/*
 * Builds an AgentConfig from a JSON file. ReadAgentConfig has ReadConfigJson parse the file, then
 * reads it field by field, putting in defaults and checking ranges, with relative file names
 * resolved against the configuration's own folder. A failed check throws ChainError, so the caller
 * never sees a half-filled configuration.
 */
#include "tools/chain/agent_config.hpp"

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

nlohmann::json ReadConfigJson(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ChainError("cannot read the configuration " + path);
    // With exceptions switched off, malformed text yields a discarded value, which is not an
    // object either, so broken JSON and a top-level array end in the same ChainError.
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) throw ChainError("the configuration " + path + " is not a JSON object");
    return j;
}

AgentConfig ReadAgentConfig(const std::string& path) {
    const auto j = ReadConfigJson(path);
    const std::string base = FolderOf(path);
    AgentConfig c;
    c.store = j.value("store", std::string());
    if (!IsValidName(c.store)) throw ChainError("\"store\" must be 1 to 64 of A-Z a-z 0-9 . _ -");
    c.broker = ReadBrokerConfig(j.value("broker", nlohmann::json()), base);
    // ReadBrokerConfig leaves these empty when the file does not give them; store S001 then
    // connects as user S001 with client id kalto-agent-S001.
    if (c.broker.user.empty()) c.broker.user = c.store;
    if (c.broker.clientId.empty()) c.broker.clientId = "kalto-agent-" + c.store;
    // ResolvePath keeps an empty name empty, so a missing entry is still recognised by the check
    // below.
    c.jobKeyFile = ResolvePath(base, j.value("jobKeyFile", std::string()));
    if (c.jobKeyFile.empty()) throw ChainError("\"jobKeyFile\" is required: jobs are run only with a valid signature");
    c.outboxPath = ResolvePath(base, j.value("outbox", std::string("outbox.db")));
    c.salesEverySeconds = j.value("salesEverySeconds", 900);
    c.statusEverySeconds = j.value("statusEverySeconds", 60);
    c.receiptWaitSeconds = j.value("receiptWaitSeconds", 600);
    if (c.salesEverySeconds < 0 || c.statusEverySeconds < 1 || c.receiptWaitSeconds < 1)
        throw ChainError("salesEverySeconds must be 0 or more, statusEverySeconds and receiptWaitSeconds 1 or more");
    c.deltaSampleBlocks = j.value("deltaSampleBlocks", 16);
    if (c.deltaSampleBlocks < 3 || c.deltaSampleBlocks > 5120) throw ChainError("deltaSampleBlocks must be 3 to 5120");
    std::set<std::string> names;
    for (const auto& s : j.value("scales", nlohmann::json::array())) {
        ScaleEntry e;
        e.name = s.value("name", std::string());
        e.target = s.value("target", std::string());
        e.options = s.value("options", std::string());
        if (!IsValidName(e.name) || e.name == WholeJob) throw ChainError("bad scale name \"" + e.name + "\"");
        // insert reports false in second when the name is already in the set.
        if (!names.insert(e.name).second) throw ChainError("scale " + e.name + " is named twice");
        if (e.target.empty()) throw ChainError("scale " + e.name + " has no target");
        c.scales.push_back(std::move(e));
    }
    if (c.scales.empty()) throw ChainError("the configuration names no scales");
    return c;
}

}  // namespace kalto::chain
