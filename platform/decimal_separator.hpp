#pragma once
// The decimal separator of the system's regional settings, for numbers written as text for a
// person (the PLU text line). POSIX systems have no such setting for us: there it is '.'.
namespace kalto {

char RegionalDecimalSeparator();

}  // namespace kalto
