// A screen header that names the core above it in angle brackets: check-layers must refuse
// this tree.
#include <core/core.h>
