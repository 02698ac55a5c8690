// Sales on a handle: every sale record, in the shape of docs/FILES.md; with close the scale is
// told to drop them once every record was delivered and no callback stopped the pull, and only
// when no sale was rung up meanwhile (KALTO_ERR_NOT_CLOSED otherwise); a scale that counted none
// gets no closing.
#include <cstdio>
#include <cstring>

#include "codec/day_count.hpp"
#include "records/sale_count.hpp"
#include "records/sale_upload.hpp"
#include "session/field_limits.hpp"
#include "session/pull_delivery.hpp"
#include "session/scale_handle.hpp"

namespace kalto {
namespace {

// "YYYY-MM-DD hh:mm", or empty for a time field that held no real date and time.
std::string SaleTimeText(double dayCount) {
    if (dayCount == 0) return {};
    const DateTimeFields f = DecodeDayCount(dayCount);
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", static_cast<int>(f.year), static_cast<int>(f.month),
                  static_cast<int>(f.day), static_cast<int>(f.hour), static_cast<int>(f.minute));
    return text;
}

// The scale counts weights of units 2 and 3 in tens and hundreds and those of units 9 to 12
// whole (records/sale_record.cpp).
int32_t SaleWeightDecimals(int32_t unit) { return unit == 2 || unit == 3 || unit >= 9 ? 0 : WeightDecimals(unit); }

void WriteSale(const SaleRecord& s, const Settings& settings, ScaleCodePage page, RecordWriter& out) {
    out.Begin();
    out.Integer("LFCode", s.LFCode);
    out.ScaleText("Name", std::string_view(s.Name, strnlen(s.Name, sizeof s.Name)), page);
    out.Utf8Text("SaleTime", SaleTimeText(s.SaleTime));
    out.Integer("Quantity", s.Quantity);
    out.Decimal("Weight", s.Weight, SaleWeightDecimals(s.WeightUnit));
    out.Integer("WeightUnit", s.WeightUnit);
    out.Decimal("UnitPrice", s.UnitPrice, PriceDecimals(settings.position));
    out.Decimal("TotalPrice", s.TotalPrice, PriceDecimals(settings.position));
    out.Integer("Rebate", s.Rebate);
    out.Integer("Clerk", s.Clerk);
    out.Integer("UserID", s.UserID);
    out.Utf8Text("OnlineTime", SaleTimeText(s.OnlineTime));
}

}  // namespace

int32_t ScaleHandle::SalesPull(bool close, KaltoRecordCallback callback, void* user) {
    return Run([&](TCorvoComm& l) -> int32_t {
        // A closing drops the sales: never without a host that received them.
        if (close && callback == nullptr) {
            return Failure(KALTO_ERR_BAD_ARGUMENT, "sales pull with closing: no callback to receive the sales (nothing sent)");
        }
        const Settings settings = session.values.settings;
        PullDelivery delivery(*this, l, callback, user);
        RecordWriter json;
        // The count request sends the payload as it stands: start it from zeros.
        l.ClearPayload();
        const SalePull pull = PullSaleBlocks(
            l, settings, close,
            [&](const SaleRecord(&records)[2], int32_t count, int32_t, int32_t total) {
                for (int32_t k = 0; k < count; ++k) {
                    WriteSale(records[k], settings, options.codePage, json);
                    delivery.Deliver(json.Finish(), total);
                }
            },
            /*closeEmpty=*/false);
        const int32_t r = delivery.Result(pull.records, close ? "sales pull with closing" : "sales pull");
        if (r < 0 || pull.closing != SaleClosing::SalesArrived) return r;
        return Failure(KALTO_ERR_NOT_CLOSED, "sales pull with closing: " + std::to_string(r) +
                                                 " sales delivered, but the scale recorded sales during the pull: not "
                                                 "closed, the scale still holds them all (the next pull delivers them again)");
    });
}

int32_t ScaleHandle::SalesCount() {
    return Run([&](TCorvoComm& l) -> int32_t {
        // The count request sends the payload as it stands: start it from zeros.
        l.ClearPayload();
        const std::optional<int32_t> count = RequestSaleCount(l);
        if (!count) return ExchangeFailure(l, "sales count");
        return *count;
    });
}

}  // namespace kalto
