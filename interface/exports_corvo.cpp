// The second names: each passes its arguments unchanged to its kalto counterpart.
#include "kaltodrv.h"

extern "C" {

KALTO_API int32_t KALTO_CALL CorvoConnect(int32_t reserved1, const char* settingsPath, int32_t reserved2,
                                          const char* portName, int32_t baudRate) {
    return kaltoConnect(reserved1, settingsPath, reserved2, portName, baudRate);
}
KALTO_API int32_t KALTO_CALL CorvoConnectEx(int32_t reserved1, const char* settingsPath, const char* host) {
    return kaltoConnectEx(reserved1, settingsPath, host);
}
KALTO_API int32_t KALTO_CALL CorvoDisConnect(int32_t reserved1) { return kaltoDisConnect(reserved1); }
KALTO_API int32_t KALTO_CALL CorvoDisConnectEx(const char* host) { return kaltoDisConnectEx(host); }
KALTO_API int32_t KALTO_CALL CorvoTransferPLUCluster(const PluRecord* cluster) { return kaltoTransferPLUCluster(cluster); }
KALTO_API int32_t KALTO_CALL CorvoTransferHotkey(const int32_t* plus, int32_t page) {
    return kaltoTransferHotkey(plus, page);
}
KALTO_API int32_t KALTO_CALL CorvoTransferMessage(int32_t number, const char* text, int32_t reserved) {
    return kaltoTransferMessage(number, text, reserved);
}
KALTO_API int32_t KALTO_CALL CorvoClearPLUData(void) { return kaltoClearPLUData(); }

}  // extern "C"
