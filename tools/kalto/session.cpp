/*
 * Carries a session with one scale from its options to the logout. The constructor reads the
 * settings file, picks the scale and words its address; Open takes the target lock, logs in and
 * replaces the settings with those the open handle reports. After that the item, record, sales and
 * raw calls run through Attempt, which turns a library exception into a ScaleResult. StepError and
 * Fail word such a failure with the address and the number of attempts. Close gives up the handle
 * first and the lock after it.
 */
#include "tools/kalto/session.hpp"

#include <cstdio>

#include "platform/system.hpp"
#include <fstream>

#include "tools/kalto/file_paths.hpp"
#include "tools/kalto/record_output.hpp"
#include "tools/kalto/sample_sales.hpp"

namespace kalto::cli {
namespace {

constexpr int32_t DefaultRetries = 6;  // the library's, when --retries is not given

// An options value must not carry the options' separator.
const std::string& OptionValue(const std::string& value, const char* what) {
    // The library would take the text after a ';' as the next option, so such a value is refused
    // instead of being cut in two.
    if (value.find(';') != std::string::npos)
        throw CliError(Exit::BadInput, std::string(what) + " " + value + ": a path with ';' cannot be handed to the library");
    return value;
}

// For a Sim target `embedded` must not be null; the constructor sees to that before any call gets
// here.
std::string HandleTarget(const TargetSpec& t, const EmbeddedScale* embedded) {
    switch (t.kind) {
        case TargetSpec::Sim: return "udp:127.0.0.1:" + std::to_string(embedded->Local().port);
        case TargetSpec::Udp: return "udp:" + t.host + ":" + std::to_string(t.port);
        case TargetSpec::Serial: break;
    }
    return "serial:" + t.portName + ":" + std::to_string(t.baud);
}

}  // namespace

// An empty path gives the default Settings without asking the library. Failures over the file come
// out as CliError with BadInput, since the path is the operator's input.
SettingsFromFile ReadSettingsFor(const std::string& path) {
    SettingsFromFile out;
    if (path.empty()) return out;
    if (const auto why = WhyUnreadable(path, "the settings file ")) throw CliError(Exit::BadInput, *why);
    try {
        const std::string info = kaltodrv::Scale::optionsInfo("settings=" + OptionValue(path, "the settings file"));
        out.settings = SettingsFromInfo(info);
        // SettingsFromInfo has already thrown for a text that is no JSON object, so this second
        // parse can read the key directly.
        out.traceOn = nlohmann::json::parse(info).value("trace", false);
    } catch (const kaltodrv::Error& e) {
        throw CliError(Exit::BadInput, "the settings file " + path + ": " + e.what());
    }
    return out;
}

// Settings are read here, before any login, so GetSettings has the file's values even on a session
// that was never opened.
ScaleClient::ScaleClient(SessionOptions o, EmbeddedScale* given) : options(std::move(o)), embedded(given) {
    fromFile = ReadSettingsFor(options.settingsPath);
    settings = fromFile.settings;
    // ownScale only owns; the other methods use `embedded`, whether the simulator was given or
    // made here. A given one keeps its own contents, as the sample data goes only into a new one.
    if (options.target.kind == TargetSpec::Sim && !embedded) {
        ownScale = std::make_unique<EmbeddedScale>();
        LoadSampleData(ownScale->scale);
        embedded = ownScale.get();
    }
    if (options.target.kind == TargetSpec::Sim) {
        address = "the embedded simulator (udp " + FormatEndpoint(embedded->Local()) + ")";
    } else if (options.target.kind == TargetSpec::Serial) {
        address = "serial:" + options.target.portName;  // the speed is the one the login finds
    } else {
        address = options.target.Describe();
    }
    // Serves only the attempt count in failure texts. The library gets --retries through
    // HandleOptions, so DefaultRetries has to match the library's own default.
    retries = options.retryCount >= 0 ? options.retryCount : DefaultRetries;
}

// Logs out in the body, while the members, an own simulator among them, are still alive to answer.
// After a failed login there is no handle, and the lock goes with its member.
ScaleClient::~ScaleClient() {
    if (scale) Close();
}

std::string ScaleClient::HandleOptions() const {
    // A session ends with the logout alone: each command checks what it needs itself.
    std::string o = "check=0;codepage=" + options.codePage + ";";
    if (!options.settingsPath.empty()) o += "settings=" + OptionValue(options.settingsPath, "the settings file") + ";";
    if (options.target.kind == TargetSpec::Sim) {
        // The embedded scale is the tool's own: it logs in with the code the simulator expects,
        // whatever login code the settings name.
        char code[8];
        // Four digits with leading zeros: 42 becomes "0042", and 12345 is cut to "2345".
        std::snprintf(code, sizeof code, "%04u", static_cast<unsigned>(embedded->scale.loginCode % 10000));
        o += std::string("login=") + code + ";";
    }
    if (options.retryInterval > 0) o += "interval=" + std::to_string(options.retryInterval) + ";";
    // Zero retries is a choice of its own and is passed on, whereas an interval of 0 above means
    // not given.
    if (options.retryCount >= 0) o += "retries=" + std::to_string(options.retryCount) + ";";
    if (!options.capturePath.empty()) o += "capture=" + OptionValue(options.capturePath, "the capture file") + ";";
    // Either the command or the settings file can turn the trace on; without a trace path the
    // value is a plain "1".
    if (options.trace || fromFile.traceOn)
        o += "trace=" + (options.tracePath.empty() ? std::string("1") : OptionValue(options.tracePath, "the trace file")) +
             ";";
    return o;
}

void ScaleClient::Open() {
    const TargetSpec& t = options.target;
    const std::string target = HandleTarget(t, embedded);
    // Taken before the login, so that two runs do not log in to one scale together. A lock kept
    // from an earlier failed Open is used again, and the embedded simulator needs none.
    if (options.lockTarget && !lock && t.kind != TargetSpec::Sim) {
        lock = std::make_unique<TargetLock>(t, options.lockWaitSeconds, options.holder, options.verbose);
        if (options.verbose) options.verbose(address + ": this kalto has the scale (" + LockName(t) + ")");
    }
    const int64_t start = MonotonicMs();
    if (options.verbose) {
        std::string shown = HandleOptions();  // the embedded scale's login code stays out of it
        if (const auto at = shown.find("login="); at != std::string::npos)
            shown.replace(at + 6, shown.find(';', at) - at - 6, "****");
        options.verbose(address + ": login as " + target + ", options " + shown);
    }
    try {
        // If the constructor throws, the optional stays empty, so neither Close nor the destructor
        // tries to log out of a session that never began.
        scale.emplace(target, HandleOptions());
    } catch (const kaltodrv::Error& e) {
        Fail(LoginStep, FailureOf(e));
    }
    if (options.verbose)
        options.verbose(address + ": login acknowledged (" + std::to_string(MonotonicMs() - start) + " ms)");
    const std::string info = scale->info();
    settings = SettingsFromInfo(info);
    foundBaud = nlohmann::json::parse(info).value("baud", 0);
}

// The handle and the lock are given up even when the logout fails; only the return value tells.
// Without an open handle it returns true, so a second call does no harm.
bool ScaleClient::Close() {
    if (!scale) {
        lock.reset();
        return true;
    }
    bool loggedOut = true;
    try {
        scale->close();
    } catch (const kaltodrv::Error&) {
        loggedOut = false;
    }
    // The handle goes before the lock, so a waiting run cannot get the scale while this one still
    // holds the channel.
    scale.reset();
    lock.reset();
    if (options.verbose) options.verbose(address + (loggedOut ? ": logout acknowledged" : ": logout NOT acknowledged"));
    return loggedOut;
}

// Only kaltodrv::Error becomes a failure; any other exception that leaves the call, such as one
// from parsing a record, passes on to the caller.
ScaleResult<> ScaleClient::Attempt(const std::function<void(kaltodrv::Scale&)>& call) {
    if (!scale) return ScaleFailure{KALTO_ERR_BAD_ARGUMENT, "the session is not open"};
    try {
        call(*scale);
        return {};
    } catch (const kaltodrv::Error& e) {
        return FailureOf(e);
    }
}

// The returned function refers to `each` and does not copy it, so it must not outlive the sink it
// was made from.
ScaleClient::PullRecord ScaleClient::Sink(const RecordSink& each) const {
    return [&each](const char* json, int32_t, int32_t) {
        each(Ordered::parse(json));
        return true;
    };
}

// The first try counts as well: 6 retries are reported as 7 attempts.
CliError ScaleClient::StepError(const std::string& what, const ScaleFailure& failure) const {
    return StepFailed(what, failure,
                      ScalePlace{address, options.target, HandleTarget(options.target, embedded), options.capturePath,
                                 retries + 1});
}

void ScaleClient::Fail(const std::string& what, const ScaleFailure& failure) const { throw StepError(what, failure); }

}  // namespace kalto::cli
