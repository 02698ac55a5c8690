// A head-office source that reads a frame's layout from the codec instead of the public API.
#include "codec/frame_layout.hpp"
#include "kaltodrv.h"
#include "tools/chain/job.hpp"
#include "tools/kalto/record_output.hpp"
