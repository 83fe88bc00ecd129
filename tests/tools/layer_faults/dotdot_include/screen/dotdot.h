// A screen header that reaches the core above it through its own folder: check-layers must
// refuse this tree.
#include "screen/../core/core.h"
