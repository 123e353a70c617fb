#pragma once
// Formula cells by position: every read of a formula cell looks its index up, so the lookup is
// open addressing with linear probing over a power-of-two table rather than a node per entry.
// Sixteen rows of a column hash to neighbouring slots, as sums and lookups read down columns.
#include <cstdint>
#include <vector>

namespace lorvane::sheet::calc {

class CellIndex {
public:
    void clear() {
        slots_.clear();
        count_ = 0;
        bits_ = 0;
    }
    void reserve(std::size_t n) {
        if (n * 2 > slots_.size()) rehash(n);
    }
    const std::uint32_t* find(int sheet, int row, int col) const {
        if (slots_.empty()) return nullptr;
        const std::uint64_t key = keyOf(sheet, row, col);
        for (std::size_t i = slotOf(key);; i = next(i)) {
            if (slots_[i].key == key) return &slots_[i].value;
            if (slots_[i].key == kEmpty) return nullptr;
        }
    }
    void set(int sheet, int row, int col, std::uint32_t value) { put(keyOf(sheet, row, col), value); }
    void erase(int sheet, int row, int col) {
        if (slots_.empty()) return;
        const std::uint64_t key = keyOf(sheet, row, col);
        std::size_t hole = slotOf(key);
        while (slots_[hole].key != key) {
            if (slots_[hole].key == kEmpty) return;
            hole = next(hole);
        }
        // Later entries of the same probe run move back into the hole, so that no search stops short.
        for (std::size_t j = next(hole); slots_[j].key != kEmpty; j = next(j)) {
            const std::size_t home = slotOf(slots_[j].key);
            const bool homeAfterHole = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (homeAfterHole) continue;
            slots_[hole] = slots_[j];
            hole = j;
        }
        slots_[hole].key = kEmpty;
        --count_;
    }
    std::size_t size() const { return count_; }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    struct Slot {
        std::uint64_t key = kEmpty;
        std::uint32_t value = 0;
    };
    static std::uint64_t keyOf(int sheet, int row, int col) {
        return (static_cast<std::uint64_t>(sheet) << 40) | (static_cast<std::uint64_t>(col) << 21) | static_cast<std::uint64_t>(row);
    }
    std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
    std::size_t slotOf(std::uint64_t key) const {
        const std::uint64_t block = key >> 4;  // sixteen rows of one column
        return static_cast<std::size_t>(((block * 0x9E3779B97F4A7C15ull) >> (64 - bits_)) + (key & 15)) & (slots_.size() - 1);
    }
    void put(std::uint64_t key, std::uint32_t value) {
        if ((count_ + 1) * 2 > slots_.size()) rehash(count_ + 1);
        std::size_t i = slotOf(key);
        while (slots_[i].key != kEmpty && slots_[i].key != key) i = next(i);
        if (slots_[i].key == kEmpty) ++count_;
        slots_[i] = {key, value};
    }
    // A table at least twice as large as `entries`, the entries kept.
    void rehash(std::size_t entries) {
        unsigned bits = 4;
        while ((std::size_t{1} << bits) < entries * 2) ++bits;
        std::vector<Slot> old(std::size_t{1} << bits);
        old.swap(slots_);
        bits_ = bits;
        count_ = 0;
        for (const Slot& s : old)
            if (s.key != kEmpty) put(s.key, s.value);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    unsigned bits_ = 0;
};

}  // namespace lorvane::sheet::calc
