#pragma once
// One logged-in link to one scale for the length of a command: the target, the settings read
// from the settings file, login on Open and logout on Close. Several sessions (a fleet) live
// side by side, one thread each.
#include <memory>
#include <string>

#include "codec/settings.hpp"
#include "link/corvo_comm.hpp"
#include "tools/kalto/embedded_scale.hpp"
#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/target.hpp"

namespace kalto::cli {

struct SessionOptions {
    TargetSpec target;
    std::string settingsPath;  // empty: the library's defaults
    bool trace = false;
    std::string tracePath;     // the trace file when trace is on
    int32_t retryInterval = 0; // milliseconds; 0 keeps the link's default
    int32_t retryCount = -1;   // -1 keeps the link's default
    std::shared_ptr<WireObserver> capture;  // the link's traffic goes here when set
};

// The settings and login code a settings file gives, with the library's rules and defaults.
struct SettingsFromFile {
    Settings settings;
    uint32_t loginCode = DefaultLoginCode;
    bool traceOn = false;
};
SettingsFromFile ReadSettingsFor(const std::string& path);

class ScaleSession {
public:
    // For a Sim target the session starts an embedded simulator of its own unless one is given.
    explicit ScaleSession(SessionOptions options, EmbeddedScale* embedded = nullptr);
    ~ScaleSession();
    ScaleSession(const ScaleSession&) = delete;
    ScaleSession& operator=(const ScaleSession&) = delete;

    // Opens the channel and logs in; throws CliError naming the scale and what went wrong.
    void Open();
    // Logs out and closes the channel; false when the scale did not acknowledge the logout.
    bool Close();

    TCorvoComm& Link() { return link; }
    const Settings& GetSettings() const { return fromFile.settings; }
    const std::string& Address() const { return address; }
    EmbeddedScale* Embedded() { return embedded; }

    // Throws the CliError for a failed step, classed by how the last exchange ended:
    // "<what>: no answer from the scale at ADDRESS after N attempts" or "...: refused by ...".
    [[noreturn]] void Fail(const std::string& what) const;

private:
    SessionOptions options;
    SettingsFromFile fromFile;
    std::unique_ptr<EmbeddedScale> ownScale;
    EmbeddedScale* embedded = nullptr;
    std::string address;
    TCorvoComm link;
    bool open = false;
};

}  // namespace kalto::cli
