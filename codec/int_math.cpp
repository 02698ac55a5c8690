#include "codec/int_math.hpp"

namespace kalto {

int32_t CeilDiv(int32_t a, int32_t b) {
    if (a <= 0 || b <= 0) {
        return 0;
    }
    // 7 by 3 gives 2 + 1 = 3; adding b - 1 to a beforehand could overflow.
    return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace kalto
