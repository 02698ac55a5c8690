#pragma once
// A PluRecord as one line of 21 tab-separated fields, no tab or line break at its end:
//
//   0  Name  LFCode  Code  BarCode  UnitPrice  WeightUnit(hex, upper case)  Deptment  Tare
//   ShlefTime  PackageType  PackageWeight  Tolerance  Message1  Message2  Account  MultiLabel
//   Rebate(signed)  0  (empty)  0
//
// Weights are written fixed-point with the decimals of the record's unit (0, 1 or 3), right-
// aligned to at least 6 characters and never cut, with the regional decimal separator; the
// values are the record's own (no unit or price scaling). A null Name or Code is the empty
// text. Our rule for a WeightUnit outside 0..12: weights are written with no decimals.
#include <string>

#include "kaltodrv.h"

namespace kalto {

std::string FormatPluLine(const PluRecord& record, char decimalSeparator);

}  // namespace kalto
