/*
 * Turns the head office's JSON configuration into an HqConfig. Names of files are resolved against
 * the configuration file's own folder, and a value that fails one of the checks throws ChainError,
 * so a caller gets a complete configuration or none. The top-level fullPushEveryDays is read
 * before the stores, because each store falls back to it. Find then looks a store up by id for the
 * other head-office commands.
 */
#include "tools/chain/hq_config.hpp"

#include <set>

#include <nlohmann/json.hpp>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/sales_db.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::chain {

// The pointer goes into `stores`: it holds only while this configuration lives and its store list
// is unchanged. An unknown id gives null.
const HqStore* HqConfig::Find(const std::string& id) const {
    for (const auto& s : stores)
        if (s.id == id) return &s;
    return nullptr;
}

HqConfig ReadHqConfig(const std::string& path) {
    const auto j = ReadConfigJson(path);
    const std::string base = FolderOf(path);
    HqConfig c;
    c.broker = ReadBrokerConfig(j.value("broker", nlohmann::json()), base);
    std::set<std::string> ids;
    // The range is checked as int64_t before the value is narrowed to int: 0 and 3650 pass, while
    // -1, 3651 and 7.5 throw. A missing key takes the fallback through the same check.
    const auto days = [](const nlohmann::json& where, int fallback, const std::string& who) {
        const auto v = where.value("fullPushEveryDays", nlohmann::json(fallback));
        if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 3650)
            throw ChainError(who + "\"fullPushEveryDays\" must be a whole number of days, 0 to 3650");
        return v.get<int>();
    };
    const int fullEvery = days(j, 7, "");
    for (const auto& s : j.value("stores", nlohmann::json::array())) {
        HqStore st{s.value("id", std::string()),
                   ResolvePath(base, s.value("jobKeyFile", std::string())),
                   {},
                   s.value("timeZone", std::string())};
        if (!IsValidName(st.id)) throw ChainError("bad store id \"" + st.id + "\"");
        if (st.id == "hq") throw ChainError("a store must not be named hq (the head office's broker user)");
        const auto scales = s.value("scales", nlohmann::json::array());
        if (!scales.is_array()) throw ChainError("store " + st.id + ": \"scales\" must be an array of names");
        for (const auto& name : scales) {
            if (!name.is_string() || !IsValidName(name.get<std::string>()))
                throw ChainError("store " + st.id + ": bad scale name in \"scales\"");
            st.scales.push_back(name.get<std::string>());
        }
        st.fullPushEveryDays = days(s, fullEvery, "store " + st.id + ": ");
        if (st.jobKeyFile.empty()) throw ChainError("store " + st.id + " has no jobKeyFile");
        if (!ids.insert(st.id).second) throw ChainError("store " + st.id + " is named twice");
        c.stores.push_back(std::move(st));
    }
    const auto maxBytes = j.value("maxBatchBytes", nlohmann::json(c.maxBatchBytes));
    // The default comes from a std::size_t and so counts as unsigned; a parsed -1 or 2048.0 does
    // not, and throws.
    if (!maxBytes.is_number_unsigned() || maxBytes.get<std::size_t>() < 1024)
        throw ChainError("\"maxBatchBytes\" must be a number of bytes, 1024 or more");
    c.maxBatchBytes = maxBytes.get<std::size_t>();
    const std::string sales = j.value("salesDatabase", std::string("sales.db"));
    // A database URL has to stay as written; only a file name may get the folder put in front.
    c.salesDatabase = IsPostgresUrl(sales) ? sales : ResolvePath(base, sales);
    c.registry = ResolvePath(base, j.value("registry", std::string("hq.db")));
    return c;
}

}  // namespace kalto::chain
