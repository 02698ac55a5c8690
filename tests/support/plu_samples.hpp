#pragma once
// Sample PLUs shared by the record tests and the exported API's tests.
#include "kaltodrv.h"

namespace kalto::test {

// APPLE, PLU 1, code 123, price 1250, unit 4, department 1, tare 0.5, shelf time 3, the rest 0.
inline PluRecord AppleRecord() {
    // A host hands over a 36-byte name buffer, and the library reads all of it.
    static const char name[36] = "APPLE";
    PluRecord r{};
    r.Name = name;
    r.LFCode = 1;
    r.Code = "123";
    r.UnitPrice = 1250;
    r.WeightUnit = 4;
    r.Deptment = 1;
    r.Tare = 0.5;
    r.ShlefTime = 3;
    return r;
}

// Its text line.
inline constexpr const char* AppleLine = "0\tAPPLE\t1\t123\t0\t1250\t4\t1\t 0.500\t3\t0\t 0.000\t0\t0\t0\t0\t0\t0\t0\t\t0";

}  // namespace kalto::test
