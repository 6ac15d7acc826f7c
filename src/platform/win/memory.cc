#include "platform/memory.h"

#include <malloc.h>

namespace grevik {

// The C runtime's heap gives its free blocks back on its own; this asks it to now.
void ReturnFreeMemory() {
  _heapmin();
}

}  // namespace grevik
