#include "platform/decimal_separator.hpp"

#include <windows.h>

namespace kalto {

char RegionalDecimalSeparator() {
    char text[8] = {};
    // The user's regional settings, as the system's own number formatting uses them; a
    // separator that is not one 8-bit character falls back to '.'.
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, sizeof text) == 2) return text[0];
    return '.';
}

}  // namespace kalto
