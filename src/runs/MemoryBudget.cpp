/*
 * Works out how much memory the process may use from the machine's physical memory and the
 * process's address-space and data-segment limits. It takes half of that as the budget for a
 * planned allocation, and checkBlockFits turns an over-budget block of cell values into an
 * AutomationError with a message.
 */
#include "runs/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "automation/Variant.h"
#include "base/AutomationError.h"

namespace lorvane::runs {

std::uint64_t memoryTheProcessCanHave() {
    // Starts at the largest 64-bit value, so when sysconf fails and no limit is set, nothing caps
    // the result.
    std::uint64_t memory = ~0ull;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    // The smallest of the physical memory and each finite soft limit wins: with 16 GiB of RAM and
    // a 4 GiB address-space limit, the result is 4 GiB.
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit rl{};
        if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
            memory = std::min<std::uint64_t>(memory, rl.rlim_cur);
    }
    return memory;
}

bool fitsInMemory(std::uint64_t count, std::uint64_t bytesEach) {
    const std::uint64_t half = memoryTheProcessCanHave() / 2;
    // Dividing instead of multiplying keeps a huge count from overflowing: with half = 8 GiB and
    // 16-byte items, up to 536870912 items fit.
    return bytesEach == 0 || count <= half / bytesEach;
}

void checkBlockFits(long long rows, long long columns) {
    // A block with no rows or no columns needs no memory, so it passes without a check.
    if (rows <= 0 || columns <= 0) return;
    if (fitsInMemory(static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns), sizeof(Variant))) return;
    throw AutomationError(errc::kMethodFailed, "内存不足：要读取的区域有 " + std::to_string(rows) + " 行 × " +
                                                   std::to_string(columns) + " 列，超出了可用的内存。");
}

}  // namespace lorvane::runs
