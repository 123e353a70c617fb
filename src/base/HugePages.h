#pragma once

#include <cstddef>

namespace lorvane {

// Transparent huge pages are held back until a run has read enough to need them: a small job
// would otherwise spend its first millisecond zeroing whole 2 MB pages it barely touches.
// The programs hold them back before anything allocates (see AllocatorSettings.cpp).
void holdHugePagesBack();

// Counts bytes the run has read from its files; past a few megabytes, huge pages are let in
// for the memory the rest of the run touches.
void noteBytesRead(std::size_t bytes);

}  // namespace lorvane
