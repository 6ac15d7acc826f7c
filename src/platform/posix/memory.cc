/*
 * Asks glibc to return unused heap pages to the kernel.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace grevik {

void ReturnFreeMemory() {
  // The 0 keeps no extra room at the heap's top.
  malloc_trim(0);
}

}  // namespace grevik
