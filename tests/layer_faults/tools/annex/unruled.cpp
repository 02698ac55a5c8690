// A new tool with no rule yet.
#include "kaltodrv.h"
