/*
 * Parses the whole text first, then walks the array four elements at a time: ReadPluObject fills a
 * working cluster, and TransferPluCluster packs and sends it before the next one is begun. Numbers
 * too large for their field are narrowed to their low bits, not clamped.
 */
#include "records/plu_json.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "records/plu_download.hpp"
#include "records/plu_record.hpp"

namespace kalto {
namespace {

void CopyCut(const std::string& text, char (&buffer)[PluTextBufferSize]) {
    const std::size_t n = std::min(text.size(), PluTextBufferSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Wraps around: 4294967295 becomes -1.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
uint8_t Low8(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF); }

}  // namespace

void ReadPluObject(const JsonObject& o, std::size_t i, JsonPluCluster& cluster) {
    PluRecord& r = cluster.records[i];
    CopyCut(o.GetText("Name"), cluster.names[i]);
    // The record keeps only a pointer, so the text has to stay in the cluster until it is packed.
    r.Name = cluster.names[i];
    r.LFCode = Low32(o.GetInteger("LFCode"));
    CopyCut(o.GetText("Code"), cluster.codes[i]);
    r.Code = cluster.codes[i];
    r.BarCode = Low32(o.GetInteger("BarCode"));
    r.UnitPrice = Low32(o.GetInteger("UnitPrice"));
    r.WeightUnit = Low32(o.GetInteger("WeightUnit"));
    r.Deptment = Low32(o.GetInteger("Deptment"));
    r.Tare = static_cast<double>(Low32(o.GetInteger("Tare")));
    r.ShlefTime = Low32(o.GetInteger("ShlefTime"));
    r.PackageType = Low32(o.GetInteger("PackageType"));
    r.Tolerance = Low32(o.GetInteger("Tolerance"));
    r.Message1 = Low32(o.GetInteger("Message1"));
    r.Reserved = Low8(o.GetInteger("Reserved"));
    r.Message2 = Low8(o.GetInteger("Message2"));
    r.Reserved2 = Low8(o.GetInteger("Reserved2"));
    r.MultiLabel = Low8(o.GetInteger("MultiLabel"));
    // A JSON -10 has the low byte 246, which the signed cast turns back into -10.
    r.Rebate = static_cast<int8_t>(Low8(o.GetInteger("Rebate")));
    r.Account = Low32(o.GetInteger("Account"));
}

int32_t TransferPluByJson(TCorvoComm& link, const Settings& settings, const char* json) {
    JsonObjectArray document;
    if (document.Parse(json) != JsonReadStatus::Ok) return -1;
    const std::size_t count = document.Size();
    std::size_t next = 0;
    // Tested at the end so that an empty array still sends a cluster. Five PLUs take two rounds:
    // four, then one with three zero records.
    do {
        // Built anew each round: a reused cluster would send the previous round's PLUs again in
        // the slots left over.
        JsonPluCluster cluster;
        for (std::size_t i = 0; i < PluClusterSize && next < count; ++i, ++next) {
            ReadPluObject(document.Element(next), i, cluster);
        }
        if (TransferPluCluster(link, settings, cluster.records) != 0) return -1;
    } while (next < count);
    return 0;
}

}  // namespace kalto
