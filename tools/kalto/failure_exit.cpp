#include "tools/kalto/failure_exit.hpp"

namespace kalto::cli {
namespace {

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The login could not open the port or socket: the library's text after "cannot open TARGET: ".
CliError ChannelNotOpened(const ScaleFailure& failure, const ScalePlace& place) {
    const std::string prefix = "cannot open " + place.handleTarget + ": ";
    const std::string detail = StartsWith(failure.text, prefix) ? failure.text.substr(prefix.size()) : failure.text;
    const TargetSpec& t = place.target;
    if (t.kind == TargetSpec::Serial) {
        // The library's text names the port again: "serial port X cannot be opened: why".
        const std::string again = "serial port " + t.portName + " cannot be opened";
        std::string why = StartsWith(detail, again) ? detail.substr(again.size()) : detail;
        if (StartsWith(why, ": ")) why.erase(0, 2);
        return CliError(Exit::LocalError, "cannot open the serial port " + t.portName + (why.empty() ? "" : ": " + why));
    }
    // A name no server knows is the command line's (a typo, a wrong fleet line), not the scale's.
    if (StartsWith(detail, "Host not found"))
        return CliError(Exit::Usage,
                        "cannot reach " + place.address + ": the host name " + t.host + " is not known (check the address)");
    return CliError(Exit::LocalError, "cannot reach " + place.address + ": " + detail);
}

}  // namespace

CliError StepFailed(const std::string& what, const ScaleFailure& failure, const ScalePlace& place) {
    const bool login = what == LoginStep;
    if (login && failure.code == KALTO_ERR_CHANNEL) return ChannelNotOpened(failure, place);
    if (login && failure.code == KALTO_ERR_BAD_ARGUMENT) {
        // The options the session handed over: a capture file that cannot be written is local.
        const std::string capture = "option capture:";
        if (StartsWith(failure.text, capture))
            return CliError(Exit::LocalError,
                            "cannot write the capture file " + place.capturePath + failure.text.substr(capture.size() - 1));
        return CliError(Exit::Usage, failure.text);
    }
    switch (failure.code) {
        case KALTO_ERR_REFUSED:
        case KALTO_ERR_MEMORY_FULL:
        case KALTO_ERR_LOGIN:
            return CliError(Exit::Refused, what + ": refused by the scale at " + place.address +
                                               (login ? " (check LoginCode in the settings file)" : ""));
        case KALTO_ERR_BAD_REPLY:
        case KALTO_ERR_NO_DATA:
            // The scale answered, but with no whole status block (no mark, or cut short).
            if (what == WeightStep)
                return CliError(Exit::Failed, "the status block of the scale at " + place.address + " carries no weight");
            return CliError(Exit::Failed,
                            what + ": the scale at " + place.address + " gave no proper answer (" + failure.text + ")");
        case KALTO_ERR_CHANNEL:
            return CliError(Exit::LocalError,
                            what + (place.target.kind == TargetSpec::Serial ? ": the line to " : ": the socket to ") +
                                place.address + " failed");
        case KALTO_ERR_BAD_ARGUMENT:
        case KALTO_ERR_INTERNAL: return CliError(Exit::Failed, what + ": " + failure.text);
        default: break;
    }
    return CliError(Exit::NoAnswer, what + ": no answer from the scale at " + place.address + " after " +
                                        std::to_string(place.attempts) + (place.attempts == 1 ? " attempt" : " attempts"));
}

Report ReportOf(const std::exception& error) {
    if (const auto* cli = dynamic_cast<const CliError*>(&error)) return Report{cli->Code(), cli->what()};
    return Report{Exit::Failed, error.what()};
}

}  // namespace kalto::cli
