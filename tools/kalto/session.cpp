#include "tools/kalto/session.hpp"

#include <fstream>

#include "link/baud_table.hpp"
#include "platform/serial_port.hpp"
#include "platform/udp_socket.hpp"
#include "settings/settings_file.hpp"
#include "tools/kalto/sample_sales.hpp"

namespace kalto::cli {

SettingsFromFile ReadSettingsFor(const std::string& path) {
    SettingsFromFile out;
    if (path.empty()) return out;
    if (!std::ifstream(path)) throw CliError(Exit::BadInput, "cannot read the settings file " + path);
    // The library's own reader: the process-wide values stay untouched.
    const SettingsFileValues values = ReadSettingsFile(path);
    out.settings = values.settings;
    out.loginCode = values.loginCode;
    out.traceOn = values.traceOn;
    return out;
}

ScaleSession::ScaleSession(SessionOptions o, EmbeddedScale* given) : options(std::move(o)), embedded(given) {
    fromFile = ReadSettingsFor(options.settingsPath);
    if (options.target.kind == TargetSpec::Sim && !embedded) {
        ownScale = std::make_unique<EmbeddedScale>();
        LoadSampleData(ownScale->scale);
        embedded = ownScale.get();
    }
    if (options.target.kind == TargetSpec::Sim) {
        // The embedded scale takes whatever login code the settings name.
        embedded->scale.loginCode = fromFile.loginCode;
        address = "the embedded simulator (udp " + FormatEndpoint(embedded->Local()) + ")";
    } else if (options.target.kind == TargetSpec::Serial) {
        address = "serial:" + options.target.portName;  // the speed is the one the login finds
    } else {
        address = options.target.Describe();
    }
    if (options.retryInterval > 0) link.RetryInterval = options.retryInterval;
    if (options.retryCount >= 0) link.SetRetryCount(options.retryCount);
    link.SetWireObserver(options.capture);
    if (options.trace || fromFile.traceOn) {
        link.SetTrace(true);
        if (!options.tracePath.empty()) link.SetTracePath(options.tracePath);
    }
}

ScaleSession::~ScaleSession() {
    if (open) Close();
}

void ScaleSession::Open() {
    const TargetSpec& t = options.target;
    try {
        switch (t.kind) {
            case TargetSpec::Sim:
                link.Mode = tmTCPIP;
                link.OpenChannel(1, "127.0.0.1", embedded->Local().port);
                break;
            case TargetSpec::Udp:
                ResolveHost(t.host, t.port);  // a name that does not resolve fails here, plainly
                link.Mode = tmTCPIP;
                link.OpenChannel(1, t.host, t.port);
                break;
            case TargetSpec::Serial:
                link.Mode = tmCOM;
                link.SetBaudRate(static_cast<TBaudRate>(BaudCode(t.baud)));
                link.CommName = t.portName;
                link.OpenChannel(1, "", 0);
                break;
        }
    } catch (const SerialError& e) {
        throw CliError(Exit::LocalError, "cannot open the serial port " + t.portName + ": " + e.what());
    } catch (const SocketError& e) {
        throw CliError(Exit::LocalError, "cannot reach " + address + ": " + e.what());
    }
    bool loggedIn = false;
    // Over a serial line the login searches the speeds, one a retry: the retries counted in
    // the trace tell the speed that answered.
    const bool countRetries = t.kind == TargetSpec::Serial;
    const bool traceWasOn = link.TraceEnabled();
    const std::size_t traceStart = link.TraceLines().size();
    if (countRetries) link.SetTrace(true);
    try {
        loggedIn = link.Login(fromFile.loginCode);
    } catch (const SocketError& e) {
        throw CliError(Exit::LocalError, "login to " + address + ": " + e.what());
    }
    if (countRetries) {
        std::size_t retries = 0;
        for (std::size_t i = traceStart; i < link.TraceLines().size(); ++i)
            retries += link.TraceLines()[i].rfind("Retry:", 0) == 0 ? 1 : 0;
        foundBaud = BaudTable[retries % BaudTable.size()];
        link.SetTrace(traceWasOn);
    }
    if (!loggedIn) Fail("login");
    open = true;
}

bool ScaleSession::Close() {
    if (!open) return true;
    open = false;
    bool ok = false;
    try {
        ok = link.Logout(fromFile.loginCode);
        link.OpenChannel(0, link.Host, link.Port);
    } catch (const std::exception&) {
        ok = false;
    }
    return ok;
}

void ScaleSession::Fail(const std::string& what) const {
    const int32_t attempts = link.RetryCount() + 1;
    // Both channels tell how the last exchange ended.
    const int32_t outcome = link.LastOutcome();
    if (outcome == OutcomeRefused)
        throw CliError(Exit::Refused, what + ": refused by the scale at " + address +
                                          (what == "login" ? " (check LoginCode in the settings file)" : ""));
    if (outcome == OutcomeData)
        throw CliError(Exit::Failed, what + ": the scale at " + address + " answered with data instead of an acknowledgement");
    if (outcome == OutcomeAcknowledged)
        throw CliError(Exit::Failed, what + ": the scale at " + address + " answered with a bare acknowledgement instead of data");
    if (outcome == OutcomeAborted)
        throw CliError(Exit::LocalError, what + (link.Mode == tmTCPIP ? ": the socket to " : ": the line to ") + address + " failed");
    throw CliError(Exit::NoAnswer, what + ": no answer from the scale at " + address + " after " + std::to_string(attempts) +
                                       (attempts == 1 ? " attempt" : " attempts"));
}

}  // namespace kalto::cli
