// An include that runs up a layer: the layering check must name it.
#include "interface/process_state.hpp"
#include "codec/bcd.hpp"
