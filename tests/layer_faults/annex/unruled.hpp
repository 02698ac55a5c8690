// A room the layering has no rule for.
#include "codec/bcd.hpp"
