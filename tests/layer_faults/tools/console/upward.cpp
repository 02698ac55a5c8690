// A console source that reaches past the CLI into the session room.
#include "kaltodrv.hpp"
#include "session/scale_handle.hpp"
#include "tools/kalto/session.hpp"
