#pragma once

#include <cstddef>

namespace lorvane {

// Transparent huge pages are held back until a run has read enough to need them: a command over
// a few small workbooks would otherwise spend a millisecond zeroing whole 2 MB pages it barely
// touches. `lorvane` holds them back before anything allocates (HugePagesAtStart.cpp); a hold
// the program found in place was set by whoever started it, and stays.
void holdHugePagesBack();

// Lets huge pages in again, for this process and the programs it starts from now on (the hold
// is inherited): called past a few megabytes read, and before starting another program.
void letHugePagesIn();

// Counts bytes the run has read from its files; past a few megabytes, huge pages are let in for
// the memory the rest of the run touches.
void noteBytesRead(std::size_t bytes);

}  // namespace lorvane
