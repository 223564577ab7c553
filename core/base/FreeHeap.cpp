#include "base/FreeHeap.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void returnFreeHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
