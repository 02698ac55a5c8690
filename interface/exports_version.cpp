// The library's version text: the same number as the DLL's version resource and the packages.
#include "kalto_version.h"
#include "kaltodrv.h"

extern "C" {

KALTO_API const char* KALTO_CALL kaltoVersion(void) { return KALTO_VERSION_TEXT; }

}  // extern "C"
