#pragma once
// Sample PLUs shared by the record tests, the exported API's tests and the benchmarks.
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

// PLAIN, PLU 1, code 42, price 55, unit 4, department 5, tare 3, shelf time 9, the rest 0.
inline PluRecord PlainRecord() {
    static const char name[36] = "PLAIN";
    PluRecord r{};
    r.Name = name;
    r.Code = "42";
    r.LFCode = 1;
    r.UnitPrice = 55;
    r.WeightUnit = 4;
    r.Deptment = 5;
    r.Tare = 3;
    r.ShlefTime = 9;
    return r;
}

// A PLU with most fields set and a ten-digit code: GRANNY SMITH APPLES, PLU 123456, price 1299,
// unit 4, department 12, tare 0.015, package weight 0.5, shelf time 7, message 3.
inline PluRecord FullRecord() {
    static const char name[36] = "GRANNY SMITH APPLES";
    PluRecord r{};
    r.Name = name;
    r.Code = "2012345678";
    r.LFCode = 123456;
    r.UnitPrice = 1299;
    r.WeightUnit = 4;
    r.Deptment = 12;
    r.Tare = 0.015;
    r.ShlefTime = 7;
    r.PackageWeight = 0.5;
    r.Message1 = 3;
    return r;
}

}  // namespace kalto::test
