// A screen header that includes the core above it: check-layers must refuse this tree.
#include "core/core.h"
