#pragma once
// One logged-in handle of the public API (include/kaltodrv.hpp) to one scale for the length of a
// command: the target, the settings the library reads from the settings file, login on Open and
// logout on Close. Several sessions (a fleet) live side by side, one thread each.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kaltodrv.hpp"
#include "tools/kalto/embedded_scale.hpp"
#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/failure_exit.hpp"
#include "tools/kalto/input_file.hpp"
#include "tools/kalto/scale_failure.hpp"
#include "tools/kalto/scale_limits.hpp"
#include "tools/kalto/scale_settings.hpp"
#include "tools/kalto/target.hpp"
#include "tools/kalto/target_lock.hpp"

namespace kalto::cli {

struct SessionOptions {
    TargetSpec target;
    std::string settingsPath;  // empty: the library's defaults
    bool trace = false;
    std::string tracePath;                            // the trace file when trace is on
    int32_t retryInterval = 0;                        // milliseconds; 0 keeps the link's default
    int32_t retryCount = -1;                          // -1 keeps the link's default
    std::string capturePath;                          // the handle writes the traffic to this pcapng file when set
    std::string codePage = "cp1252";                  // the scale's texts: cp1252 or latin1
    bool lockTarget = false;                          // one at a time on the scale (kalto's commands): TargetLock
    int32_t lockWaitSeconds = 0;                      // how long to wait for another kalto on the same scale
    std::string holder = "another kalto";             // who this run is, for another one waiting
    std::function<void(const std::string&)> verbose;  // -v: the session's steps
};

// The settings a settings file gives, as the library reads them (its rules and defaults).
struct SettingsFromFile {
    Settings settings;
    bool traceOn = false;
};
SettingsFromFile ReadSettingsFor(const std::string& path);

// The one door of the tool to a scale: every exchange of every command goes through these
// calls, in the record shapes of docs/FILES.md (UTF-8, prices in currency units, weights in the
// item's weight unit). Each answers its result: done (with its value), or the library's failure,
// which StepError and Fail word for the operator.
class ScaleClient {
public:
    // For a Sim target the session starts an embedded simulator of its own unless one is given.
    explicit ScaleClient(SessionOptions options, EmbeddedScale* embedded = nullptr);
    ~ScaleClient();
    ScaleClient(const ScaleClient&) = delete;
    ScaleClient& operator=(const ScaleClient&) = delete;

    // Opens the channel and logs in; throws CliError naming the scale and what went wrong.
    void Open();
    // Logs out and closes the channel; false when the scale did not acknowledge the logout.
    bool Close();

    const Settings& GetSettings() const { return settings; }
    const std::string& Address() const { return address; }
    EmbeddedScale* Embedded() { return embedded; }
    // Serial: the speed the scale answered the login at (0 for UDP).
    int32_t FoundBaud() const { return foundBaud; }

    using RecordSink = std::function<void(Ordered&& record)>;
    using PullRecord = std::function<bool(const char* json, int32_t index, int32_t total)>;

    // Items. Up to four a call (one block of the scale's memory). A write the scale refused for
    // a full item memory fails with KALTO_ERR_MEMORY_FULL.
    ScaleResult<> WriteItems(std::span<const Ordered> items);
    ScaleResult<> PullItems(const RecordSink& each);
    ScaleResult<> ClearItems();
    // Hotkeys: page 0..2, the item numbers of its 84 keys. ReadHotkeys gives {"Key","PLU"}
    // records in key order, for the keys that hold an item.
    ScaleResult<> WriteHotkeyPage(int32_t page, const std::array<int32_t, 84>& plus);
    ScaleResult<> ReadHotkeys(std::vector<Ordered>& keys);
    // Label messages.
    ScaleResult<> WriteMessage(int32_t number, const std::string& text);
    ScaleResult<> PullMessages(const RecordSink& each);
    ScaleResult<> ClearMessages();
    // Nutrition: the table (its units scale the values sent after it on this session), the
    // items' values up to four a call, and clearing the items' values.
    ScaleResult<> WriteNutritionTable(const std::vector<Ordered>& nutrients);
    ScaleResult<> WriteNutritionValues(std::span<const Ordered> records);
    ScaleResult<> ClearNutrition();
    // Sales: every record; with close the library then has the scale drop them, once the last
    // record's sink returned and when no sale was rung up meanwhile (else the pull fails with
    // KALTO_ERR_NOT_CLOSED). total is the count the scale reported. The count alone.
    ScaleResult<> PullSales(bool close, const RecordSink& each, int32_t& total);
    ScaleResult<int32_t> SaleCount();
    // The live weight: stable false while the scale shows no number (it settles). A status
    // block without a weight fails as no proper answer (ScaleFailure::NoProperAnswer).
    struct WeightReading {
        double weight = 0.0;
        bool stable = false;
        std::string text;  // as the scale shows it ("1.500")
    };
    ScaleResult<WeightReading> ReadWeight();
    // Raw frames: send is done when the scale acknowledged; request answers the reply payload.
    ScaleResult<> RawSend(uint8_t command, uint16_t argument, const std::vector<uint8_t>& payload);
    ScaleResult<std::vector<uint8_t>> RawRequest(uint8_t command, uint16_t argument, const std::vector<uint8_t>& payload);

    // The CliError for a failed step (failure_exit.hpp, named for this scale):
    // "<what>: no answer from the scale at ADDRESS after N attempts", "...: refused by ...".
    CliError StepError(const std::string& what, const ScaleFailure& failure) const;
    [[noreturn]] void Fail(const std::string& what, const ScaleFailure& failure) const;
    // The value of a call that succeeded; throws the step's CliError for one that failed.
    template <class T>
    T Require(ScaleResult<T> result, const std::string& what) const {
        if (!result) Fail(what, result.Failure());
        return *result;
    }

private:
    // Runs one call of the handle: done, or the failure it threw.
    ScaleResult<> Attempt(const std::function<void(kaltodrv::Scale&)>& call);
    std::string HandleOptions() const;
    PullRecord Sink(const RecordSink& each) const;

    SessionOptions options;
    SettingsFromFile fromFile;
    Settings settings;
    std::unique_ptr<EmbeddedScale> ownScale;
    EmbeddedScale* embedded = nullptr;
    std::string address;
    std::unique_ptr<TargetLock> lock;  // held from before the login to after the logout
    std::optional<kaltodrv::Scale> scale;
    int32_t retries = 0;
    int32_t foundBaud = 0;
};

}  // namespace kalto::cli
