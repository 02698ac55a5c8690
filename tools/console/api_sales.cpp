// Sales: pull from scales (and close, by the tool's rules), read them back by date, export.
#include "tools/console/console_server.hpp"

namespace kalto::console {
namespace {

// A date YYYY-MM-DD or nothing; anything else is refused.
bool ValidDate(const std::string& text) {
    // A query parameter that is not given arrives as an empty string, so empty means no date on
    // that side.
    if (text.empty()) return true;
    // The length is tested first, so the fixed positions below exist. "2024-1-05" has nine
    // characters and is refused here.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold for bytes beyond ASCII.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

// A pull runs as a job and is answered with its id; the other two routes read the sales already
// kept and answer directly.
void AddSalesRoutes(httplib::Server& server, ConsoleState& state) {
    auto& guard = *state.guard;
    server.Post("/api/sales/pull", guard.Change(Role::Manager, [&state](const httplib::Request& request,
                                                                        httplib::Response& response, const Caller& caller) {
        const auto body = JsonBody(request);
        // A missing body, a body that is no object and a bad choice of scales all end as nullopt
        // and share one 400. Past that test the body is known to exist, so *body can be read.
        const auto scales = body && body->is_object() ? ChosenScales(Member(*body, "scales"), state.board->Count())
                                                      : std::nullopt;
        if (!scales) return SendError(response, 400, "a pull is {\"scales\": \"all\"|[0, 1], \"close\": bool}");
        const bool close = FlagMember(*body, "close", false);
        // close is copied into the work, since the job may call it after this handler has returned
        // and its locals are gone.
        const int id = state.jobs->StartWork("pull", "sales", *scales, caller.user,
                                             [&state, close](std::size_t) { return state.sales->PullWork(close); });
        state.audit.Record(caller.user, close ? "pull sales and close" : "pull sales", "job " + std::to_string(id), true);
        SendJson(response, {{"id", id}}, 202);
    }));
    server.Get("/api/sales",
               guard.Read(Role::Viewer, [&state](const httplib::Request& request, httplib::Response& response, const Caller&) {
                   const std::string from = request.get_param_value("from"), to = request.get_param_value("to");
                   if (!ValidDate(from) || !ValidDate(to)) return SendError(response, 400, "dates are YYYY-MM-DD");
                   nlohmann::ordered_json sales = nlohmann::ordered_json::array();
                   for (auto& s : state.sales->Between(from, to)) sales.push_back(std::move(s));
                   nlohmann::ordered_json body = {{"from", from}, {"to", to}};
                   body["sales"] = std::move(sales);
                   // dump throws on text that is not valid UTF-8. With replace, one broken
                   // character in a sale becomes a replacement mark and the rest of the list still
                   // goes out.
                   response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                        "application/json; charset=utf-8");
               }));
    server.Get("/api/sales/export", guard.Read(Role::Viewer, [&state](const httplib::Request& request,
                                                                      httplib::Response& response, const Caller&) {
        const std::string from = request.get_param_value("from"), to = request.get_param_value("to");
        const std::string form = request.get_param_value("form");
        // Unlike the dates, the form has no default: leaving it out is refused too.
        if (!ValidDate(from) || !ValidDate(to) || (form != "csv" && form != "excel"))
            return SendError(response, 400, "export with form=csv or form=excel and dates YYYY-MM-DD");
        // From 2024-05-01 to 2024-05-31 as excel gives "sales-2024-05-01-to-2024-05-31-excel.csv".
        // The dates have passed ValidDate, so they bring no quote or line break into the header
        // below.
        const std::string name = "sales" + (from.empty() ? "" : "-" + from) + (to.empty() ? "" : "-to-" + to) +
                                 (form == "excel" ? "-excel" : "") + ".csv";
        response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        response.set_content(state.sales->Export(from, to, form == "excel" ? cli::DataFormat::ExcelCsv : cli::DataFormat::Csv),
                             "text/csv; charset=utf-8");
    }));
}

}  // namespace kalto::console
