// A head-office source that sends the closing itself, as a raw frame.
#include "kaltodrv.h"

int32_t CloseSales(KaltoScale* handle) { return kaltoScaleRawSend(handle, 132, 0, nullptr, 0); }
