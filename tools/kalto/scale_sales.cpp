// The session's calls for sales and the live weight over the handle API.
#include <cmath>

#include "tools/kalto/decimal_text.hpp"
#include "tools/kalto/record_output.hpp"
#include "tools/kalto/session.hpp"

namespace kalto::cli {
namespace {

Ordered SaleFromLibraryJson(const Ordered& lib, const Settings& settings) {
    const int priceDecimals = PriceDecimals(settings.position);
    const auto exact = [](double v, int decimals) {
        const double scale = std::pow(10.0, decimals);
        return ShortestNumber(std::round(v * scale) / scale);
    };
    const int32_t unit = lib.value("WeightUnit", int32_t{0});
    Ordered sale = Ordered::object();
    sale["LFCode"] = lib.value("LFCode", int64_t{0});
    sale["Name"] = lib.value("Name", std::string());
    sale["SaleTime"] = lib.value("SaleTime", std::string());
    sale["Quantity"] = lib.value("Quantity", int64_t{0});
    sale["Weight"] = exact(lib.value("Weight", 0.0), (unit == 2 || unit == 3 || unit >= 9) ? 0 : ItemWeightDecimals(unit));
    sale["WeightUnit"] = unit;
    sale["UnitPrice"] = exact(lib.value("UnitPrice", 0.0), priceDecimals);
    sale["TotalPrice"] = exact(lib.value("TotalPrice", 0.0), priceDecimals);
    for (const char* key : {"Rebate", "Clerk", "UserID"}) sale[key] = lib.value(key, int64_t{0});
    sale["OnlineTime"] = lib.value("OnlineTime", std::string());
    return sale;
}


}  // namespace

bool ScaleSession::PullSales(bool close, const RecordSink& each, int32_t& total) {
    total = 0;
    return Attempt([&](kaltodrv::Scale& s) {
        total = s.salesPull(close, [&](const char* json, int32_t, int32_t all) {
            total = all;
            each(SaleFromLibraryJson(Ordered::parse(json), settings));
            return true;
        });
    });
}

std::optional<int32_t> ScaleSession::SaleCount() {
    int32_t count = 0;
    if (!Attempt([&](kaltodrv::Scale& s) { count = s.salesCount(); })) return std::nullopt;
    return count;
}

std::optional<ScaleSession::WeightReading> ScaleSession::ReadWeight() {
    kaltodrv::Scale::Reading r;
    if (!Attempt([&](kaltodrv::Scale& s) { r = s.reading(); })) {
        // The scale answered, but with no whole status block (no mark, or cut short).
        if (lastCode == KALTO_ERR_NO_DATA || lastCode == KALTO_ERR_BAD_REPLY) throw CliError(Exit::Failed, "the status block of the scale at " + address + " carries no weight");
        return std::nullopt;
    }
    return WeightReading{r.weight, !r.text.empty(), r.text};
}

}  // namespace kalto::cli
