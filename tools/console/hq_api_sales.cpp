// Sales across the stores, from the head office's sales database (SQLite or PostgreSQL), by
// date range, store and scale; the CSV export is hq sales's own.
#include <sstream>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/hq_sales.hpp"
#include "tools/chain/job_registry.hpp"
#include "tools/chain/sales_db.hpp"
#include "tools/chain/topics.hpp"
#include "tools/console/hq_dashboard.hpp"

namespace kalto::console {
namespace {

// Checks the shape, not the calendar: ten characters, dashes at positions 4 and 7, digits
// elsewhere, as in "2027-01-03". Empty text passes, for a bound that is not given.
bool ValidDay(const std::string& text) {
    if (text.empty()) return true;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // isdigit needs the value of an unsigned char; where char is signed, a non-ASCII byte would be
    // negative without the cast.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// The query of ?from=&to=&store=&scale=, or nothing when a part is malformed.
std::optional<chain::SalesQuery> QueryOf(const httplib::Request& request) {
    chain::SalesQuery q{request.get_param_value("store"), request.get_param_value("scale"), request.get_param_value("from"),
                        request.get_param_value("to")};
    // Both routes depend on these checks, and the export also builds its file name from the
    // checked store and dates.
    if (!ValidDay(q.dayFrom) || !ValidDay(q.dayTo)) return std::nullopt;
    if ((!q.store.empty() && !chain::IsValidName(q.store)) || (!q.scale.empty() && !chain::IsValidName(q.scale)))
        return std::nullopt;
    return q;
}

// Each store's departments of its items: the item list of the last items job it finished.
std::map<int64_t, nlohmann::json> Departments(chain::JobRegistry& registry, const std::string& store) {
    std::map<int64_t, nlohmann::json> out;
    const auto last = registry.LastDone(store, "items", "");
    const auto job = last ? registry.Find(*last) : std::nullopt;
    // The map stays empty when the store has finished no items job, the registry does not find
    // that job, or its data is no array; the sales are then sent without this lookup's
    // departments.
    if (!job || !job->data.is_array()) return out;
    // Items without a whole-number LFCode or without a department are skipped; if a code occurs
    // twice, the later item wins.
    for (const auto& item : job->data)
        if (item.is_object() && item.contains("LFCode") && item["LFCode"].is_number_integer() && item.contains("Deptment"))
            out[item["LFCode"].get<int64_t>()] = item["Deptment"];
    return out;
}

}  // namespace

void AddHqSalesRoutes(httplib::Server& server, HqState& state) {
    auto& guard = *state.guard;
    server.Get("/api/sales",
               guard.Read(Role::Viewer, [&state](const httplib::Request& request, httplib::Response& response, const Caller&) {
                   const auto query = QueryOf(request);
                   if (!query) return SendError(response, 400, "dates are YYYY-MM-DD; store and scale are names");
                   std::vector<chain::SaleRow> rows;
                   try {
                       rows = chain::OpenSalesDatabase(state.config.salesDatabase)->Query(*query);
                   } catch (const chain::ChainError& e) {
                       return SendError(response, 502, e.what());
                   }
                   // A page draws at most this many; the answer says when there were more (a narrower range).
                   constexpr std::size_t MostShown = 200000;
                   // The query returns all its rows and the cut comes afterwards: 250000 rows
                   // leave the first 200000 with `more` true, while exactly 200000 leave it false.
                   const bool more = rows.size() > MostShown;
                   if (more) rows.resize(MostShown);
                   std::unique_ptr<chain::JobRegistry> registry;
                   // The registry serves only to add departments, so a head office without one can
                   // still show its sales.
                   if (!state.config.registry.empty())
                       registry = std::make_unique<chain::JobRegistry>(state.config.registry);
                   std::map<std::string, std::map<int64_t, nlohmann::json>> departments;
                   nlohmann::ordered_json sales = nlohmann::ordered_json::array();
                   for (auto& row : rows) {
                       // ordered_json keeps the order of insertion, where plain json would sort
                       // the fields by name, so these three come first.
                       nlohmann::ordered_json sale = {{"Store", row.store}, {"Scale", row.scale}, {"Batch", row.batch}};
                       // The fields in the order of the sales file, then any other the record holds.
                       for (const auto& column : chain::SaleColumns())
                           if (row.record.contains(column.field)) sale[column.field] = row.record[column.field];
                       for (auto& [field, value] : row.record.items())
                           if (!sale.contains(field)) sale[field] = value;
                       // Looked up at a store's first row and remembered even when empty: 200000
                       // rows from 40 stores cost 40 lookups.
                       if (registry && !departments.count(row.store))
                           departments[row.store] = Departments(*registry, row.store);
                       const auto& known = departments[row.store];
                       // A row without a whole-number code looks for -1, and so gets no department
                       // unless an item has that very code.
                       const auto code = row.record.contains("LFCode") && row.record["LFCode"].is_number_integer()
                                             ? row.record["LFCode"].get<int64_t>()
                                             : -1;
                       // The department from the item list replaces any that the sale's record
                       // held itself.
                       if (const auto it = known.find(code); it != known.end()) sale["Deptment"] = it->second;
                       sales.push_back(std::move(sale));
                   }
                   nlohmann::ordered_json body = {{"from", query->dayFrom},
                                                  {"to", query->dayTo},
                                                  {"store", query->store},
                                                  {"scale", query->scale},
                                                  {"more", more}};
                   body["sales"] = std::move(sales);
                   // Records may hold invalid UTF-8, on which a plain dump() would throw and lose
                   // the whole answer; here the bad bytes are replaced.
                   response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                        "application/json; charset=utf-8");
               }));
    server.Get("/api/sales/export", guard.Read(Role::Viewer, [&state](const httplib::Request& request,
                                                                      httplib::Response& response, const Caller&) {
        const auto query = QueryOf(request);
        const std::string form = request.get_param_value("form");
        if (!query || (form != "csv" && form != "json" && form != "jsonl"))
            return SendError(response, 400, "export with form=csv, json or jsonl; dates YYYY-MM-DD");
        // Collected in memory first, so a failure halfway can still be answered with 502 instead
        // of a file cut short.
        std::ostringstream out;
        try {
            chain::WriteSales(*chain::OpenSalesDatabase(state.config.salesDatabase), *query, form, "", out);
        } catch (const chain::ChainError& e) {
            return SendError(response, 502, e.what());
        }
        // Store S1 from 2027-01-01 to 2027-01-31 as csv gives
        // "sales-S1-2027-01-01-to-2027-01-31.csv", and no filters give "sales.csv". The scale does
        // not appear in the name.
        const std::string name = "sales" + (query->store.empty() ? "" : "-" + query->store) +
                                 (query->dayFrom.empty() ? "" : "-" + query->dayFrom) +
                                 (query->dayTo.empty() ? "" : "-to-" + query->dayTo) + "." + form;
        response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        response.set_content(out.str(), form == "csv" ? "text/csv; charset=utf-8" : "application/json; charset=utf-8");
    }));
}

}  // namespace kalto::console
