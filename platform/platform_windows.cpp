// Windows supplies every platform interface itself; this unit only keeps the
// library non-empty.
#include "platform/com.h"
