// ScalePort over the library's scale handle API.
#include "kaltodrv.h"
#include "tools/chain/scale_port.hpp"

namespace kalto::chain {

namespace {

// The C callback of the pulls. user is the caller's RecordSink; its true becomes 0 and its false
// 1, and a null json reaches it as an empty string.
int32_t KALTO_CALL ForwardRecord(void* user, const char* json, int32_t index, int32_t total) {
    const auto* sink = static_cast<const RecordSink*>(user);
    return (*sink)(json ? json : "", index, total) ? 0 : 1;
}

// Owns one open handle from construction to destruction and turns the library's return codes into
// ScaleResults, a negative code being a failure.
class HandleScale final : public ScalePort {
public:
    explicit HandleScale(KaltoScale* opened) : handle(opened) {}
    ~HandleScale() override { kaltoScaleClose(handle); }

    ScaleResult<int32_t> Push(JobKind kind, const std::string& json) override {
        switch (kind) {
            case JobKind::Items: return Counted(kaltoScaleItemsPush(handle, json.c_str()));
            case JobKind::Hotkeys: return Counted(kaltoScaleHotkeysPush(handle, json.c_str()));
            case JobKind::Messages: return Counted(kaltoScaleMessagesPush(handle, json.c_str()));
            case JobKind::NutritionTable: return Counted(kaltoScaleNutritionTablePush(handle, json.c_str()));
            case JobKind::Nutrition: return Counted(kaltoScaleNutritionPush(handle, json.c_str()));
            // Kinds that carry no records to the scale, such as sales or weight, fail here without
            // a call to the library.
            default:
                return ScaleFailure{KALTO_ERR_BAD_ARGUMENT, std::string("a ") + JobKindName(kind) + " job pushes no records"};
        }
    }
    ScaleResult<int32_t> PullSales(bool close, const RecordSink& sink) override {
        // The cast only fits the sink through the library's untyped pointer; ForwardRecord makes
        // it const again. The sink is the caller's and has to outlive the call.
        return Counted(kaltoScaleSalesPull(handle, close ? 1 : 0, &ForwardRecord, const_cast<RecordSink*>(&sink)));
    }
    ScaleResult<int32_t> PullItems(const RecordSink& sink) override {
        return Counted(kaltoScaleItemsPull(handle, &ForwardRecord, const_cast<RecordSink*>(&sink)));
    }
    ScaleResult<int32_t> PullItemBlocks(const std::vector<int32_t>& blocks, const RecordSink& sink) override {
        return Counted(kaltoScaleItemsPullBlocks(handle, blocks.data(), static_cast<int32_t>(blocks.size()), &ForwardRecord,
                                                 const_cast<RecordSink*>(&sink)));
    }
    ScaleResult<> ClearItems() override {
        // A count from a successful clear is dropped: only success or failure is passed on.
        if (const int32_t rc = kaltoScaleItemsClear(handle); rc < 0) return cli::FailureOf(handle, rc);
        return {};
    }
    ScaleResult<WeightReading> Weight() override {
        WeightReading r;
        int32_t stable = 0;
        if (const int32_t rc = kaltoScaleWeight(handle, &r.weight, &stable); rc < 0) return cli::FailureOf(handle, rc);
        r.stable = stable != 0;
        return r;
    }

private:
    // A call's answer: the count it gave, or the failure with the handle's detail.
    ScaleResult<int32_t> Counted(int32_t rc) const {
        // The handle goes along so that the failure carries its detail; 0 and above is a count, so
        // 12 means 12 records.
        if (rc < 0) return cli::FailureOf(handle, rc);
        return rc;
    }

    KaltoScale* handle;
};

}  // namespace

ScaleResult<std::unique_ptr<ScalePort>> OpenScale(const ScaleEntry& entry) {
    KaltoScale* handle = nullptr;
    // Empty options are passed as null, not as an empty string.
    const int32_t rc = kaltoScaleOpen(entry.target.c_str(), entry.options.empty() ? nullptr : entry.options.c_str(), &handle);
    // The detail of a failed open is the thread's.
    if (rc != KALTO_OK || !handle) return cli::FailureOf(nullptr, rc);
    // From here the HandleScale owns the handle and closes it.
    return std::unique_ptr<ScalePort>(std::make_unique<HandleScale>(handle));
}

}  // namespace kalto::chain
