#include "base/HugePages.h"

#include <sys/prctl.h>

#include <atomic>

namespace lorvane {

namespace {

constexpr std::size_t kBigRun = 16u << 20;

// Set only when this program held huge pages back itself: a flag inherited from whoever
// started it is theirs and stays.
std::atomic<bool> gHeld{false};
std::atomic<std::size_t> gRead{0};

}  // namespace

void holdHugePagesBack() {
    if (prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 0 && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0) {
        gRead.store(0, std::memory_order_relaxed);
        gHeld.store(true, std::memory_order_relaxed);
    }
}

void letHugePagesIn() {
    if (gHeld.exchange(false)) prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}

void noteBytesRead(std::size_t bytes) {
    if (!gHeld.load(std::memory_order_relaxed)) return;
    if (gRead.fetch_add(bytes, std::memory_order_relaxed) + bytes >= kBigRun) letHugePagesIn();
}

}  // namespace lorvane
