// ScalePort over the library's scale handle API.
#include <array>

#include "kaltodrv.h"
#include "tools/chain/scale_port.hpp"

namespace kalto::chain {

namespace {

int32_t KALTO_CALL ForwardRecord(void* user, const char* json, int32_t index, int32_t total) {
    const auto* sink = static_cast<const RecordSink*>(user);
    return (*sink)(json ? json : "", index, total) ? 0 : 1;
}

class HandleScale final : public ScalePort {
public:
    explicit HandleScale(KaltoScale* opened) : handle(opened) {}
    ~HandleScale() override { kaltoScaleClose(handle); }

    int32_t Push(JobKind kind, const std::string& json) override {
        switch (kind) {
            case JobKind::Items: return kaltoScaleItemsPush(handle, json.c_str());
            case JobKind::Hotkeys: return kaltoScaleHotkeysPush(handle, json.c_str());
            case JobKind::Messages: return kaltoScaleMessagesPush(handle, json.c_str());
            case JobKind::NutritionTable: return kaltoScaleNutritionTablePush(handle, json.c_str());
            case JobKind::Nutrition: return kaltoScaleNutritionPush(handle, json.c_str());
            default: return KALTO_ERR_BAD_ARGUMENT;
        }
    }
    int32_t PullSales(bool close, const RecordSink& sink) override {
        return kaltoScaleSalesPull(handle, close ? 1 : 0, &ForwardRecord, const_cast<RecordSink*>(&sink));
    }
    int32_t PullItems(const RecordSink& sink) override {
        return kaltoScaleItemsPull(handle, &ForwardRecord, const_cast<RecordSink*>(&sink));
    }
    int32_t PullItemBlocks(const std::vector<int32_t>& blocks, const RecordSink& sink) override {
        return kaltoScaleItemsPullBlocks(handle, blocks.data(), static_cast<int32_t>(blocks.size()), &ForwardRecord,
                                         const_cast<RecordSink*>(&sink));
    }
    int32_t ClearItems() override { return kaltoScaleItemsClear(handle); }
    int32_t Weight(double& weight, bool& stable) override {
        int32_t s = 0;
        const int32_t rc = kaltoScaleWeight(handle, &weight, &s);
        stable = s != 0;
        return rc;
    }
    std::string LastError() override {
        std::array<char, 512> text{};
        kaltoScaleLastError(handle, text.data(), static_cast<int32_t>(text.size()));
        return text.data();
    }

private:
    KaltoScale* handle;
};

}  // namespace

std::unique_ptr<ScalePort> OpenScale(const ScaleEntry& entry, int32_t& code, std::string& message) {
    KaltoScale* handle = nullptr;
    code = kaltoScaleOpen(entry.target.c_str(), entry.options.empty() ? nullptr : entry.options.c_str(), &handle);
    if (code != KALTO_OK || !handle) {
        if (code == KALTO_OK) code = KALTO_ERR_INTERNAL;
        // The thread's last failed open, with detail.
        std::array<char, 512> text{};
        kaltoScaleLastError(nullptr, text.data(), static_cast<int32_t>(text.size()));
        message = text[0] ? text.data() : kaltoErrorText(code);
        return nullptr;
    }
    return std::make_unique<HandleScale>(handle);
}

}  // namespace kalto::chain
