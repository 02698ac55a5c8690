// The PLU text line: no link, no exchange.
#include <cstring>
#include <string>

#include "interface/export_guard.hpp"
#include "kaltodrv.h"
#include "platform/decimal_separator.hpp"
#include "records/plu_text.hpp"

using namespace kalto;

extern "C" {

// Formats one PLU record as a text line, using the regional decimal separator, and copies it to
// the caller's buffer. One form only writes; the other also takes the buffer's size and can be
// asked how much room is needed. Both run under Guarded alone, so they work without a connected
// scale.
KALTO_API int32_t KALTO_CALL kaltoPLUToStr(const PluRecord* record, char* line) {
    return Guarded(ResultFailed, [&]() -> int32_t {
        if (line == nullptr) return ResultFailed;
        if (record == nullptr) {
            line[0] = '\0';
            return ResultFailed;
        }
        const std::string text = FormatPluLine(*record, RegionalDecimalSeparator());
        std::memcpy(line, text.c_str(), text.size() + 1);
        return ResultOk;
    });
}

KALTO_API int32_t KALTO_CALL kaltoPLUToStrEx(const PluRecord* record, char* line, int32_t size) {
    return Guarded(ResultFailed, [&]() -> int32_t {
        if (record == nullptr) return ResultFailed;
        const std::string text = FormatPluLine(*record, RegionalDecimalSeparator());
        const std::size_t needed = text.size() + 1;
        // Nothing is written when the line does not fit. A text of 40 characters needs 41 bytes: a
        // size of 40 or a null line answers 41, and a size of 41 copies and answers ResultOk.
        if (line == nullptr || size <= 0 || static_cast<std::size_t>(size) < needed) {
            return needed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(needed);
        }
        std::memcpy(line, text.c_str(), needed);
        return ResultOk;
    });
}

}  // extern "C"
