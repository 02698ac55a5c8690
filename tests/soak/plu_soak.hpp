#pragma once
// The PLU memory the PLU upload soaks read, and the upload that records what it delivers.
#include <cstdio>
#include <string>
#include <vector>

#include "codec/settings.hpp"
#include "delivery_check.hpp"
#include "records/plu_record.hpp"
#include "records/plu_upload.hpp"
#include "sim/scale_sim.hpp"

namespace kalto::test {

// `count` PLUs, each its own: name, code, price, unit (all 13 table units in turn), tare and
// shelf time differ from one to the next.
inline void FillPluMemory(sim::ScaleSim& scale, const Settings& settings, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        char name[36] = {};  // a host's name buffer holds 36 bytes
        std::snprintf(name, sizeof name, "SOAK ITEM %d", i + 1);
        const std::string code = std::to_string(500000 + i);
        PluRecord r{};
        r.Name = name;
        r.Code = code.c_str();
        r.LFCode = i + 1;
        r.UnitPrice = 100 + i;
        r.WeightUnit = i % 13;
        r.Tare = i % 7;
        r.ShlefTime = i % 300 - 150;
        sim::PluStore::WireRecord wire{};
        PackPluRecord(r, settings, wire);
        scale.memory.plus.Append(wire);
    }
}

inline std::vector<Delivery> UploadPlus(TCorvoComm& link, const Settings& settings, int32_t& result) {
    std::vector<Delivery> got;
    result = UploadPluData(link, settings, [&](std::string_view json, int32_t number) {
        got.push_back(Delivery{number, std::string(json)});
    });
    return got;
}

}  // namespace kalto::test
