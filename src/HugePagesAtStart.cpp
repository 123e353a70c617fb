// `lorvane` holds transparent huge pages back from its first instruction: zeroing the three
// huge pages jemalloc touches while it starts was a quarter of the time `lorvane --help` took.
// Reading lets them in again once a run is big (base/HugePages.h). The desktop program, which
// starts once and runs long, keeps them from the start.
#include "base/HugePages.h"

namespace {

// Runs before any library's initialisers, so before the allocator touches its first pages.
void holdHugePagesAtStart(int, char**, char**) { lorvane::holdHugePagesBack(); }

}  // namespace

__attribute__((section(".preinit_array"), used)) static void (*const gHoldHugePages)(int, char**, char**) = holdHugePagesAtStart;
