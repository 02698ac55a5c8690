// The scales: their states, a check now, the live weight, raw frames (engineers).
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/console/console_server.hpp"
#include "tools/kalto/push_kinds.hpp"

namespace kalto::console {
namespace {

// Reads the index from the first group of the route's pattern. A number too long for stoul throws,
// and is treated like an index past the last scale: the caller gets nullopt and answers 404.
std::optional<std::size_t> ScaleIndex(const httplib::Request& request, const ConsoleState& state) {
    try {
        const std::size_t i = std::stoul(request.matches[1].str());
        if (i < state.board->Count()) return i;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Spaces are dropped before the digits are paired, so "0A ff" and "0Aff" both give the bytes 0x0a
// and 0xff. Any other character that is no hex digit refuses the whole text.
std::optional<std::vector<uint8_t>> FromHex(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits += c;
    }
    // Two digits make a byte, so 512 digits are the limit of 256 bytes, and an odd count is
    // refused. Empty text passes and gives an empty payload, which differs from nullopt.
    if (digits.size() % 2 != 0 || digits.size() > 512) return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes two lower-case digits per byte with a space between bytes: 0x0a, 0xff becomes "0a ff". No
// bytes give an empty string.
std::string ToHex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        // The shift takes the upper four bits and the mask below the lower four, so both indexes
        // stay within the sixteen digits.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Runs `work` on a logged-in session to scale i, holding its lock; answers the error as JSON.
template <typename Work>
void OnScale(ConsoleState& state, std::size_t i, httplib::Response& response, Work work) {
    // A check takes a moment: wait for it; a push or a pull may take long: say so.
    std::unique_lock<std::timed_mutex> busy(state.board->LockOf(i), std::chrono::seconds(10));
    // Returns before a client is made, so no second session is opened beside the work that holds
    // the lock.
    if (!busy.owns_lock()) return SendError(response, 409, "the scale is busy with other work: try again when it is done");
    try {
        // A CliError from opening, from the work or from closing ends in the one catch below. The
        // session is destroyed before the catch runs, but the lock was taken outside the try and
        // is held until the failure is on the board.
        cli::ScaleClient session(state.board->OptionsFor(i, true));
        session.Open();
        // Noted as soon as Open returns, before the work. If the work then throws, Failed comes
        // later and has the last word.
        state.board->Answered(i);
        work(session);
        session.Close();
    } catch (const cli::CliError& e) {
        state.board->Failed(i, e);
        SendError(response, 502, e.what());
    }
}

}  // namespace

// "all" gives every index from 0. A list keeps the order it was sent in: with three scales, [2, 0,
// 2] gives 2, 0, while [3] and an empty list give nullopt.
std::optional<std::vector<std::size_t>> ChosenScales(const nlohmann::ordered_json& chosen, std::size_t count) {
    std::vector<std::size_t> scales;
    if (chosen == "all") {
        for (std::size_t i = 0; i < count; ++i) scales.push_back(i);
        return scales;
    }
    if (!chosen.is_array() || chosen.empty()) return std::nullopt;
    for (const auto& i : chosen) {
        // The type is tested before the value is read, so -1, 1.5 and "1" are refused. One bad
        // entry refuses the whole list, so work never starts on part of a choice.
        if (!i.is_number_unsigned() || i.get<std::size_t>() >= count) return std::nullopt;
        // A scale named twice is kept once, or a job would work on it twice.
        if (std::find(scales.begin(), scales.end(), i.get<std::size_t>()) == scales.end())
            scales.push_back(i.get<std::size_t>());
    }
    return scales;
}

// Routes that talk to a scale directly go through OnScale, which holds the scale's lock for the
// length of the session. The capture routes only set a path or read a file, and do not take that
// lock here.
void AddScaleRoutes(httplib::Server& server, ConsoleState& state) {
    auto& guard = *state.guard;
    server.Get("/api/scales",
               guard.Read(Role::Viewer, [&state](const httplib::Request&, httplib::Response& response, const Caller&) {
                   SendJson(response, state.board->ToJson());
               }));
    server.Post("/api/scales/check",
                guard.Change(Role::Viewer, [&state](const httplib::Request&, httplib::Response& response, const Caller&) {
                    state.board->CheckAll();
                    SendJson(response, state.board->ToJson());
                }));
    server.Get(R"(/api/scales/(\d+)/weight)", guard.Read(Role::Viewer, [&state](const httplib::Request& request,
                                                                                httplib::Response& response, const Caller&) {
        const auto i = ScaleIndex(request, state);
        if (!i) return SendError(response, 404, "no such scale");
        // The work may capture by reference, because OnScale runs it before returning.
        OnScale(state, *i, response, [&](cli::ScaleClient& session) {
            const auto reading = session.ReadWeight();
            // A failure with NoProperAnswer() is first handed to session.Fail under the weight
            // step; other failures go straight to the plain 502 below.
            if (!reading && reading.Failure().NoProperAnswer()) session.Fail(cli::WeightStep, reading.Failure());
            if (!reading) return SendError(response, 502, "the scale sent no weight");
            SendJson(response, {{"weight", reading->weight}, {"stable", reading->stable}, {"text", reading->text}});
        });
    }));
    // Captures (engineers): every session to the scale from now on appends to DATA/captures/SCALE.pcapng.
    server.Post(R"(/api/scales/(\d+)/capture)", guard.Change(Role::Engineer, [&state](const httplib::Request& request,
                                                                                      httplib::Response& response,
                                                                                      const Caller& caller) {
        const auto i = ScaleIndex(request, state);
        if (!i) return SendError(response, 404, "no such scale");
        const auto body = JsonBody(request);
        if (!body || !Member(*body, "on").is_boolean()) return SendError(response, 400, "a capture is {\"on\": true|false}");
        const bool on = Member(*body, "on").get<bool>();
        const std::string folder = state.options.dataFolder + "/captures";
        // Makes the folder on first use; a folder that is already there is no error.
        std::filesystem::create_directories(folder);
        // The download route below builds the same name from the same target, so the two must
        // change together or a capture will not be found.
        const std::string path = folder + "/" + cli::FileNamePart(state.board->Target(*i).Describe()) + ".pcapng";
        // An empty path switches capturing off. Nothing here removes the file, so it can still be
        // downloaded afterwards.
        state.board->SetCapture(*i, on ? path : "");
        state.audit.Record(caller.user, on ? "capture on" : "capture off", state.board->Target(*i).Describe(), true);
        SendJson(response, {{"capturing", on}});
    }));
    server.Get(R"(/api/scales/(\d+)/capture)",
               guard.Read(Role::Engineer, [&state](const httplib::Request& request, httplib::Response& response, const Caller&) {
                   const auto i = ScaleIndex(request, state);
                   if (!i) return SendError(response, 404, "no such scale");
                   const std::string name = cli::FileNamePart(state.board->Target(*i).Describe()) + ".pcapng";
                   // Binary mode keeps the bytes as they were written, without any change of line
                   // ends.
                   std::ifstream in(state.options.dataFolder + "/captures/" + name, std::ios::binary);
                   if (!in) return SendError(response, 404, "nothing captured from this scale yet");
                   std::ostringstream bytes;
                   // The whole file is read into memory before it is sent, so a large capture
                   // costs its size in memory for each download.
                   bytes << in.rdbuf();
                   response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
                   response.set_content(bytes.str(), "application/vnd.tcpdump.pcap");
               }));
    server.Post(R"(/api/scales/(\d+)/raw)", guard.Change(Role::Engineer, [&state](const httplib::Request& request,
                                                                                  httplib::Response& response,
                                                                                  const Caller& caller) {
        const auto i = ScaleIndex(request, state);
        if (!i) return SendError(response, 404, "no such scale");
        const auto body = JsonBody(request);
        // The types are tested before get<int>() below. A number written with a decimal point,
        // such as 3.0, is not an integer here and is refused.
        if (!body || !body->is_object() || !Member(*body, "command").is_number_integer() ||
            !Member(*body, "argument").is_number_integer())
            return SendError(
                response, 400,
                "a raw frame is {\"command\": 0-255, \"argument\": 0-65535, \"payload\": \"hex\", \"request\": bool}");
        const int command = Member(*body, "command").get<int>();
        const int argument = Member(*body, "argument").get<int>();
        const auto payload = FromHex(TextMember(*body, "payload"));
        // The ranges must be tested before the casts in the work below, which would wrap silently:
        // command 256 would go out as 0, and so would argument 65536.
        if (command < 0 || command > 255 || argument < 0 || argument > 65535 || !payload)
            return SendError(response, 400, "command 0-255, argument 0-65535, payload up to 256 bytes in hex");
        // The underscore is there because request is already the name of the handler's parameter.
        const bool request_ = FlagMember(*body, "request", false);
        // Built before the session so that both branches below write the same description to the
        // audit log.
        std::ostringstream what;
        what << "scale " << state.board->Target(*i).Describe() << " command " << command << " argument " << argument << " "
             << payload->size() << " payload bytes" << (request_ ? ", request" : "");
        OnScale(state, *i, response, [&](cli::ScaleClient& session) {
            if (request_) {
                const auto reply = session.RawRequest(static_cast<uint8_t>(command), static_cast<uint16_t>(argument),
                                                      *payload);
                // The reply is read only when there is one; otherwise the JSON carries an empty
                // string. A frame that fails in this way is still answered as JSON with ok false,
                // not as an HTTP error.
                const bool ok = static_cast<bool>(reply);
                state.audit.Record(caller.user, "raw request", what.str(), ok);
                SendJson(response, {{"ok", ok}, {"reply", ToHex(ok ? *reply : std::vector<uint8_t>{})}});
            } else {
                // A send brings back no reply bytes, so the answer holds ok alone.
                const bool ok = static_cast<bool>(
                    session.RawSend(static_cast<uint8_t>(command), static_cast<uint16_t>(argument), *payload));
                state.audit.Record(caller.user, "raw send", what.str(), ok);
                SendJson(response, {{"ok", ok}});
            }
        });
    }));
}

}  // namespace kalto::console
