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

namespace lorvane::sheet {

// Results keyed by the exact bytes they came from, shared by the reading threads. Bounded: a
// result bigger than an eighth of `budget` is not held, and when the bytes held would pass
// `budget`, everything held is let go first.
template <typename T>
class SameBytesCache {
public:
    explicit SameBytesCache(std::size_t budget) : budget_(budget) {}

    std::shared_ptr<const T> find(std::string_view bytes) const {
        std::lock_guard lock(mutex_);
        auto it = held_.find(bytes);
        return it == held_.end() ? nullptr : it->second;
    }

    // `weight`: about what the result holds in memory, in bytes.
    void keep(std::string_view bytes, std::shared_ptr<const T> result, std::size_t weight) {
        const std::size_t cost = bytes.size() + weight;
        if (cost > budget_ / 8) return;
        std::lock_guard lock(mutex_);
        if (used_ + cost > budget_) {
            held_.clear();
            used_ = 0;
        }
        if (held_.emplace(std::string(bytes), std::move(result)).second) used_ += cost;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const T>, Hash, std::equal_to<>> held_;
    const std::size_t budget_;
    std::size_t used_ = 0;
};

}  // namespace lorvane::sheet
