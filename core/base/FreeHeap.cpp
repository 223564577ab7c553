#include "base/FreeHeap.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

void returnFreeHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
