#include "spreadsheet/StringPool.h"

#include <atomic>
#include <functional>

namespace lorvane::sheet {

namespace {

// 32 bits of a text's hash: where its probe starts and what its slot keeps to tell texts apart,
// so that growing the table never reads the texts again.
std::uint32_t hashOf(std::string_view text) {
    std::uint64_t h = std::hash<std::string_view>{}(text);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint16_t nextTag() {
    static std::atomic<std::uint16_t> counter{0};
    std::uint16_t t;
    do t = ++counter;
    while (t == 0);
    return t;
}

}  // namespace

StringPool::StringPool() : tag_(nextTag()) {}

// A copy is another pool: indices remembered from the original are not to be trusted in it
// once either grows.
StringPool::StringPool(const StringPool& other)
    : texts_(other.texts_), shared_(other.shared_), sharedIndex_(other.sharedIndex_), slots_(other.slots_),
      interned_(other.interned_), rich_(other.rich_), tag_(nextTag()) {}

StringPool& StringPool::operator=(const StringPool& other) {
    if (this != &other) {
        texts_ = other.texts_;
        shared_ = other.shared_;
        sharedIndex_ = other.sharedIndex_;
        slots_ = other.slots_;
        interned_ = other.interned_;
        rich_ = other.rich_;
        tag_ = nextTag();
    }
    return *this;
}

void StringPool::grow() {
    std::vector<Slot> bigger(slots_.empty() ? 1024 : slots_.size() * 2);
    std::size_t mask = bigger.size() - 1;
    for (const Slot& s : slots_) {
        if (s.index == 0) continue;
        std::size_t i = s.tag & mask;
        while (bigger[i].index != 0) i = (i + 1) & mask;
        bigger[i] = s;
    }
    slots_.swap(bigger);
}

// The index of `text` (whose hash is `hash`), or none (~0u) with `slot` the free slot it would take.
std::uint32_t StringPool::find(std::string_view text, std::uint32_t hash, std::size_t& slot) const {
    std::size_t mask = slots_.size() - 1;
    for (slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& s = slots_[slot];
        if (s.index == 0) return ~0u;
        if (s.tag == hash && at(s.index - 1) == text) return s.index - 1;
    }
}

std::uint32_t StringPool::append(std::string_view text, std::shared_ptr<const std::string> shared) {
    auto index = static_cast<std::uint32_t>(texts_.size());
    if (text.size() < kSharedFrom) {
        texts_.emplace_back(text);
        return index;
    }
    if (!shared) shared = std::make_shared<const std::string>(text);
    texts_.emplace_back();
    sharedIndex_.emplace(shared.get(), index);
    shared_.emplace(index, std::move(shared));
    return index;
}

std::uint32_t StringPool::intern(std::string_view text) {
    if ((interned_ + 1) * 2 > slots_.size()) grow();
    const std::uint32_t hash = hashOf(text);
    std::size_t slot;
    if (std::uint32_t found = find(text, hash, slot); found != ~0u) return found;
    const std::uint32_t index = append(text, nullptr);
    slots_[slot] = Slot{hash, index + 1};
    ++interned_;
    return index;
}

std::uint32_t StringPool::intern(const std::shared_ptr<const std::string>& text) {
    // The same text again costs a lookup by its address instead of hashing it whole.
    if (auto it = sharedIndex_.find(text.get()); it != sharedIndex_.end() && (rich_.empty() || !rich_.count(it->second)))
        return it->second;
    if ((interned_ + 1) * 2 > slots_.size()) grow();
    const std::uint32_t hash = hashOf(*text);
    std::size_t slot;
    if (std::uint32_t found = find(*text, hash, slot); found != ~0u) return found;
    const std::uint32_t index = append(*text, text);
    slots_[slot] = Slot{hash, index + 1};
    ++interned_;
    return index;
}

std::uint32_t StringPool::appendDistinct(std::string_view text) {
    return append(text, nullptr);  // reachable by its index only
}

}  // namespace lorvane::sheet
