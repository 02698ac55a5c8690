// The session's calls for sales and the live weight over the handle API.
#include "tools/kalto/record_output.hpp"
#include "tools/kalto/session.hpp"

namespace kalto::cli {
namespace {

// A sale of the library in the file order, its numbers as the library wrote them.
Ordered SaleFromLibraryJson(const Ordered& lib) {
    Ordered sale = Ordered::object();
    sale["LFCode"] = lib.value("LFCode", int64_t{0});
    sale["Name"] = lib.value("Name", std::string());
    sale["SaleTime"] = lib.value("SaleTime", std::string());
    sale["Quantity"] = lib.value("Quantity", int64_t{0});
    for (const char* key : {"Weight", "WeightUnit", "UnitPrice", "TotalPrice"}) sale[key] = lib.value(key, Ordered(0));
    for (const char* key : {"Rebate", "Clerk", "UserID"}) sale[key] = lib.value(key, int64_t{0});
    sale["OnlineTime"] = lib.value("OnlineTime", std::string());
    return sale;
}


}  // namespace

ScaleResult<> ScaleClient::PullSales(bool close, const RecordSink& each, int32_t& total) {
    total = 0;
    return Attempt([&](kaltodrv::Scale& s) {
        total = s.salesPull(close, [&](const char* json, int32_t, int32_t all) {
            total = all;
            each(SaleFromLibraryJson(Ordered::parse(json)));
            return true;
        });
    });
}

ScaleResult<int32_t> ScaleClient::SaleCount() {
    int32_t count = 0;
    if (const ScaleResult<> read = Attempt([&](kaltodrv::Scale& s) { count = s.salesCount(); }); !read)
        return read.Failure();
    return count;
}

ScaleResult<ScaleClient::WeightReading> ScaleClient::ReadWeight() {
    kaltodrv::Scale::Reading r;
    if (const ScaleResult<> read = Attempt([&](kaltodrv::Scale& s) { r = s.reading(); }); !read) return read.Failure();
    return WeightReading{r.weight, !r.text.empty(), r.text};
}

}  // namespace kalto::cli
