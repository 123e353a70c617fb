#pragma once
// Workbooks of one folder are mostly made from one template: their styles, theme and small
// parts are byte for byte the same. What is inflated or parsed from such a part is kept for the
// next workbook that holds the same bytes, so a folder of them pays for it once.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace lorvane::sheet {

// Results keyed by the exact bytes they came from, shared by the reading threads; threads that
// meet the same bytes at once wait for the first to make the result. Bounded: bytes longer than
// an eighth of `budget` are not held, and when what is held would pass `budget`, all of it is let go.
template <typename T>
class SameBytesCache {
public:
    explicit SameBytesCache(std::size_t budget) : budget_(budget) {}

    // `make` returns the result and about what it holds in memory, in bytes. When it throws,
    // nothing is kept and the next one to ask makes it again.
    template <typename Make>
    std::shared_ptr<const T> findOrMake(std::string_view bytes, Make&& make) {
        std::shared_ptr<Slot> slot;
        {
            std::lock_guard lock(mutex_);
            if (auto it = held_.find(bytes); it != held_.end()) {
                slot = it->second;
            } else if (bytes.size() <= budget_ / 8) {
                makeRoom(bytes.size());
                slot = std::make_shared<Slot>();
                held_.emplace(std::string(bytes), slot);
                used_ += bytes.size();
            }
        }
        if (!slot) return make().first;
        std::call_once(slot->once, [&] {
            auto [result, weight] = make();
            slot->result = std::move(result);
            std::lock_guard lock(mutex_);
            used_ += weight;
        });
        return slot->result;
    }

private:
    struct Slot {
        std::once_flag once;
        std::shared_ptr<const T> result;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    void makeRoom(std::size_t more) {
        if (used_ + more <= budget_) return;
        held_.clear();
        used_ = 0;
    }

    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Slot>, Hash, std::equal_to<>> held_;
    const std::size_t budget_;
    std::size_t used_ = 0;
};

}  // namespace lorvane::sheet
