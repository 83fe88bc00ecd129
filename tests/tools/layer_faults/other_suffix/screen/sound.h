// A sound screen header beside the fragment: only the fragment is at fault.
#include "input/input.h"
