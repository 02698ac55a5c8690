// The PLU text line. Not built yet: the line is left empty.
#include "kaltodrv.h"

extern "C" {

KALTO_API int32_t KALTO_CALL kaltoPLUToStr(const PluRecord*, char* line) {
    if (line) line[0] = '\0';
    return 0;
}

KALTO_API int32_t KALTO_CALL kaltoPLUToStrEx(const PluRecord*, char* line, int32_t size) {
    if (line && size > 0) line[0] = '\0';
    return 0;
}

}  // extern "C"
