// An include that runs up a layer: the layering check must name it.
#include "link/frame.hpp"
