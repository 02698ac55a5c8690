// Pushes and comparisons on scales, and the stream of server-sent events the pages watch.
#include "tools/console/console_server.hpp"

namespace kalto::console {

// A posted job is answered with its id at once; its progress is then read from /api/jobs/ID or
// watched on /api/events. The handlers hold a reference to state, which must outlive the server.
void AddJobRoutes(httplib::Server& server, ConsoleState& state) {
    auto& guard = *state.guard;
    server.Post("/api/jobs", guard.Change(Role::Manager, [&state](const httplib::Request& request,
                                                                  httplib::Response& response, const Caller& caller) {
        const auto body = JsonBody(request);
        if (!body || !body->is_object())
            return SendError(
                response, 400,
                "a job is {\"kind\": \"push\"|\"compare\", \"set\": \"items\", \"scales\": \"all\"|[0, 1], \"verify\": true}");
        const std::string kind = TextMember(*body, "kind");
        WorkingSet* set = state.Set(TextMember(*body, "set"));
        // Set gives null for a name it does not know. This test has to come before *set is used
        // below.
        if ((kind != "push" && kind != "compare") || !set)
            return SendError(response, 400, "kind is push or compare; set names a kept set");
        // The indexes that come back are distinct and below Count(), so they can go to Target()
        // without another check.
        const auto scales = ChosenScales(Member(*body, "scales"), state.board->Count());
        if (!scales) return SendError(response, 400, "scales is \"all\" or a list of indexes of the scales page");
        const bool verify = FlagMember(*body, "verify", true);
        // The first turn adds no separator and later ones add ", ", so two scales read "A, B" in
        // the audit log.
        std::string targets;
        for (std::size_t i : *scales) targets += (targets.empty() ? "" : ", ") + state.board->Target(i).Describe();
        try {
            // Start throws CliError when it refuses the job. Both ways out write an audit line:
            // success answers 202 with the id, a refusal 422 with the reason.
            const int id = state.jobs->Start(kind, *set, *scales, verify, caller.user);
            state.audit.Record(caller.user, kind + " " + set->Kind().name, "job " + std::to_string(id) + " to " + targets,
                               true);
            SendJson(response, {{"id", id}}, 202);
        } catch (const cli::CliError& e) {
            state.audit.Record(caller.user, kind + " " + set->Kind().name, std::string("refused: ") + e.what(), false);
            SendError(response, 422, e.what());
        }
    }));
    server.Get("/api/jobs", guard.Read(Role::Viewer, [&state](const httplib::Request&, httplib::Response& response,
                                                              const Caller&) { SendJson(response, state.jobs->List()); }));
    server.Get(R"(/api/jobs/(\d+))",
               guard.Read(Role::Viewer, [&state](const httplib::Request& request, httplib::Response& response, const Caller&) {
                   const auto job = state.jobs->ToJson(std::atoi(request.matches[1].str().c_str()));
                   // An id without a job comes back as JSON null, which is turned into a 404 here.
                   if (job.is_null()) return SendError(response, 404, "no such job");
                   SendJson(response, job);
               }));
    // Server-sent events: "scales" (the board) and "job" (one job) with the latest JSON each;
    // a comment every 15 s keeps the stream open.
    server.Get("/api/events",
               guard.Read(Role::Viewer, [&state](const httplib::Request&, httplib::Response& response, const Caller&) {
                   // Each open stream holds one of the server's threads: a bound keeps threads for requests.
                   if (state.openStreams.fetch_add(1) >= ConsoleState::MaxStreams) {
                       // fetch_add has already counted this stream, so a refused one must take
                       // itself off again, or each refusal would use up a place for good. An
                       // accepted stream gives its place back in the release callback at the end
                       // of this route.
                       state.openStreams.fetch_sub(1);
                       return SendError(response, 503, "too many pages are open on this console: close some");
                   }
                   // Asks a reverse proxy that knows this header to pass events on at once and not
                   // collect them in a buffer.
                   response.set_header("X-Accel-Buffering", "no");
                   // The provider below is called again and again for one stream. The shared
                   // pointer keeps the stream's place in the hub between those calls; 0 is the
                   // start for a new page.
                   auto since = std::make_shared<uint64_t>(0);
                   response.set_chunked_content_provider(
                       "text/event-stream",
                       [&state, since](std::size_t, httplib::DataSink& sink) {
                           std::string text;
                           const auto changes = state.hub.Wait(*since, std::chrono::seconds(15));
                           // Tested after the wait, because the hub may close during it. Ending
                           // the stream here frees its thread when the console stops.
                           if (state.hub.Closed()) {
                               sink.done();
                               return false;
                           }
                           // A line that starts with a colon is ignored by the browser. Writing it
                           // also shows whether the page is still there: a failed write returns
                           // false and ends the stream.
                           if (changes.empty()) text = ": still here\n\n";
                           // The event name is the topic up to its first colon: "job:7" is sent as
                           // "job", and "scales", which has none, is sent whole. The data must be
                           // one line, since a line break would end the field.
                           for (const auto& c : changes)
                               text += "event: " + c.topic.substr(0, c.topic.find(':')) + "\ndata: " + c.data + "\n\n";
                           return sink.write(text.data(), text.size());
                       },
                       [&state](bool) { state.openStreams.fetch_sub(1); });
               }));
}

}  // namespace kalto::console
