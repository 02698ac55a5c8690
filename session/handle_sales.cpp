// Sales on a handle: every sale record, in the shape of docs/FILES.md; with close the scale is
// told to drop them once every record was delivered and no callback stopped the pull.
#include <cstdio>
#include <cstring>

#include "codec/day_count.hpp"
#include "records/sale_count.hpp"
#include "records/sale_upload.hpp"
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

void WriteSale(const SaleRecord& s, ScaleCodePage page, RecordWriter& out) {
    out.Begin();
    out.Integer("LFCode", s.LFCode);
    out.ScaleText("Name", std::string_view(s.Name, strnlen(s.Name, sizeof s.Name)), page);
    out.Utf8Text("SaleTime", SaleTimeText(s.SaleTime));
    out.Integer("Quantity", s.Quantity);
    out.Number("Weight", s.Weight);
    out.Integer("WeightUnit", s.WeightUnit);
    out.Number("UnitPrice", s.UnitPrice);
    out.Number("TotalPrice", s.TotalPrice);
    out.Integer("Rebate", s.Rebate);
    out.Integer("Clerk", s.Clerk);
    out.Integer("UserID", s.UserID);
    out.Utf8Text("OnlineTime", SaleTimeText(s.OnlineTime));
}

}  // namespace

int32_t ScaleHandle::SalesPull(bool close, KaltoRecordCallback callback, void* user) {
    return Run([&](TCorvoComm& l) -> int32_t {
        const Settings settings = session.values.settings;
        PullDelivery delivery(*this, l, callback, user);
        RecordWriter json;
        // The count request sends the payload as it stands: start it from zeros.
        l.ClearPayload();
        const int32_t r = UploadSaleBlocks(l, settings, close,
                                           [&](const SaleRecord (&records)[2], int32_t count, int32_t, int32_t total) {
                                               for (int32_t k = 0; k < count; ++k) {
                                                   WriteSale(records[k], options.codePage, json);
                                                   delivery.Deliver(json.Finish(), total);
                                               }
                                           });
        return delivery.Result(r, close ? "sales pull with closing" : "sales pull");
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
