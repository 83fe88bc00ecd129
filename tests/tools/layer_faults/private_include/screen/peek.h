// A screen header that includes a header private to image/: check-layers must refuse this tree.
#include "image/private/layout_rules.h"
