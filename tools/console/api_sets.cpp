// The kept sets (items, hotkeys, messages, the nutrition table, the items' nutrition values): read, import a file, edit one
// record in place, replace the whole set. Every change is checked by the tool's checks first.
#include "tools/console/console_server.hpp"

namespace kalto::console {
namespace {

// Count and version are read from the set at this moment, so they show how it stands after the
// change was tried.
nlohmann::json OutcomeJson(const CheckOutcome& o, const WorkingSet& set) {
    return {{"ok", o.ok},     {"problems", o.problems}, {"notes", o.notes},
            {"what", o.what}, {"count", set.Size()},    {"version", set.Version()}};
}

// Callers pass the Import, Replace or Edit call as the outcome argument, so the change has already
// been tried when this body starts. Accepted and refused changes both end here, which gives each
// of them an audit line.
void Answer(ConsoleState& state, httplib::Response& response, const Caller& caller, WorkingSet& set,
            const std::string& action, const std::string& detail, const CheckOutcome& outcome) {
    // A refused import of items.csv with three problems is logged as "items.csv: refused, 3
    // problems"; an accepted one has the outcome's own text after the colon.
    state.audit.Record(caller.user, action + " " + set.Kind().name,
                       detail + (outcome.ok ? ": " + outcome.what
                                            : ": refused, " + std::to_string(outcome.problems.size()) + " problems"),
                       outcome.ok);
    // Both results have the same JSON shape, so a page can show the problems of a 422 as it shows
    // the notes of a 200.
    SendJson(response, OutcomeJson(outcome, set), outcome.ok ? 200 : 422);
}

}  // namespace

void AddSetRoutes(httplib::Server& server, ConsoleState& state) {
    auto& guard = *state.guard;
    // This pattern is the check on the set's name. The handlers dereference state.Set() without a
    // null test, so a name may be added here only if Set knows it too.
    const std::string kinds = "(items|hotkeys|messages|nutrition-table|nutrition)";
    server.Get("/api/sets/" + kinds, guard.Read(Role::Viewer, [&state](const httplib::Request& request,
                                                                       httplib::Response& response, const Caller&) {
        WorkingSet& set = *state.Set(request.matches[1].str());
        // keyField tells the page which field of a record identifies it; an edit sends that
        // field's value as "key".
        nlohmann::ordered_json body = {{"set", set.Kind().name}, {"keyField", set.Kind().keyField}, {"version", set.Version()}};
        body["records"] = set.Records();
        response.status = 200;
        // Text that is not valid UTF-8 would make a plain dump throw; replace keeps the set
        // readable with a mark in place of the broken character.
        response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                             "application/json; charset=utf-8");
    }));
    server.Post("/api/sets/" + kinds + "/import",
                guard.Change(Role::Manager,
                             [&state](const httplib::Request& request, httplib::Response& response, const Caller& caller) {
                                 WorkingSet& set = *state.Set(request.matches[1].str());
                                 // The request body is the file itself, so its name has to come in
                                 // the query.
                                 const std::string name = request.get_param_value("name");
                                 if (name.empty()) return SendError(response, 400, "name the file: ?name=items.csv");
                                 Answer(state, response, caller, set, "import", name, set.Import(name, request.body));
                             }));
    server.Put("/api/sets/" + kinds, guard.Change(Role::Manager, [&state](const httplib::Request& request,
                                                                          httplib::Response& response, const Caller& caller) {
        WorkingSet& set = *state.Set(request.matches[1].str());
        const auto body = JsonBody(request);
        // Only JSON that could not be read is refused here. Whether the records are good is
        // decided by Replace, and its problems come back through Answer.
        if (!body) return SendError(response, 400, "send the records as a JSON array (Content-Type: application/json)");
        Answer(state, response, caller, set, "replace", std::to_string(body->size()) + " records", set.Replace(*body));
    }));
    server.Patch("/api/sets/" + kinds, guard.Change(Role::Manager, [&state](const httplib::Request& request,
                                                                            httplib::Response& response, const Caller& caller) {
        WorkingSet& set = *state.Set(request.matches[1].str());
        const auto body = JsonBody(request);
        // Both members must be present, but their values are not looked at here: Edit gets them as
        // sent and judges them.
        if (!body || !body->is_object() || !body->contains("key") || !body->contains("fields"))
            return SendError(response, 400, "an edit is {\"key\": ..., \"fields\": {...}} as JSON");
        // Holds the key field's name, the key and the new fields as JSON, so the log shows what
        // was asked for even when the edit is refused.
        const std::string detail = set.Kind().keyField + " " + Member(*body, "key").dump() + " " +
                                   Member(*body, "fields").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        Answer(state, response, caller, set, "edit", detail, set.Edit(Member(*body, "key"), Member(*body, "fields")));
    }));
}

}  // namespace kalto::console
