/*
 * Gives a point whatever locale the process has set.
 */
#include "platform/decimal_separator.hpp"

namespace kalto {

char RegionalDecimalSeparator() { return '.'; }

}  // namespace kalto
