// Thread primitives that are not inline.
#include "Runtime/Jobs/Mutex.h"
