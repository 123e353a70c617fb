/*
 * Keeps entries (key and item) in a deque in insertion order, with a parallel vector of their
 * hashes and an open-addressing slot table that holds entry index + 1 and probes linearly. Item,
 * SetItem and Add all go through insert, which grows the table first and then either finds the key
 * or appends it. Find and Exists only probe and never add. Text keys that share their storage with
 * a workbook are hashed once each through sharedHashes_, and RemoveAll clears all four containers
 * together.
 */
#include "automation/KeyedCollection.h"

#include <functional>
#include <utility>

#include "base/AutomationError.h"
#include "automation/Conversions.h"
#include "base/Utf8.h"

namespace lorvane {

// The hash only spreads keys over slots; slotOf still compares the keys themselves, so two keys
// that collide stay distinct.
std::size_t KeyedCollection::hashOf(const Variant& v) const {
    std::size_t h;
    if (v.isText()) {
        if (const auto* shared = v.sharedText()) {
            // The cache entry holds the shared pointer as well as the hash, so the text cannot be
            // freed while its address is still used as a key.
            auto [it, added] = sharedHashes_.try_emplace(shared->get(), *shared, 0);
            if (added) it->second.second = std::hash<std::string>{}(**shared);
            h = it->second.second;
        } else {
            h = std::hash<std::string>{}(v.text());
        }
    } else {
        // Every non-text key is hashed through its number().
        const double d = v.number();
        h = std::hash<double>{}(d == 0.0 ? 0.0 : d);  // -0.0 and 0.0 are the same key
    }
    // The type is mixed in so that the number 1 and the text "1" hash differently.
    return h ^ (static_cast<std::size_t>(v.type()) * 0x9E3779B97F4A7C15ull);
}

// The probe always ends because insert keeps the table at most half full, so an empty slot exists;
// the table must be non-empty.
std::size_t KeyedCollection::slotOf(const Variant& key, std::size_t hash) const {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        std::uint32_t s = slots_[i];
        if (s == 0 || (hashes_[s - 1] == hash && entries_[s - 1].key == key)) return i;
    }
}

void KeyedCollection::grow() {
    // The first table has 16 slots; after that the size doubles.
    std::vector<std::uint32_t> bigger(slots_.empty() ? 16 : slots_.size() * 2, 0);
    std::size_t mask = bigger.size() - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        // Entries are placed again from their stored hashes, without hashing any key a second
        // time.
        std::size_t i = hashes_[e] & mask;
        while (bigger[i] != 0) i = (i + 1) & mask;
        bigger[i] = static_cast<std::uint32_t>(e + 1);
    }
    slots_.swap(bigger);
}

bool KeyedCollection::Exists(const Variant& key) const { return Find(key) != nullptr; }

const Variant* KeyedCollection::Find(const Variant& key) const {
    // Before the first insert there is no table to probe.
    if (slots_.empty()) return nullptr;
    std::uint32_t s = slots_[slotOf(key, hashOf(key))];
    return s == 0 ? nullptr : &entries_[s - 1].item;
}

// Adds key with item unless it is there; returns its entry index and whether it was added.
std::pair<std::size_t, bool> KeyedCollection::insert(const Variant& key, Variant&& item) {
    // Growth happens before probing, so the slot found belongs to the final table. With 8 entries
    // in 16 slots, adding a ninth gives 18 > 16, and the table grows to 32.
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    std::size_t hash = hashOf(key);
    std::size_t slot = slotOf(key, hash);
    // When the key is already there, item is left untouched.
    if (slots_[slot] != 0) return {slots_[slot] - 1, false};
    entries_.push_back({key, std::move(item)});
    hashes_.push_back(hash);
    slots_[slot] = static_cast<std::uint32_t>(entries_.size());
    return {entries_.size() - 1, true};
}

// Because entries_ is a deque, the returned reference stays valid after later inserts.
Variant& KeyedCollection::Item(const Variant& key) { return entries_[insert(key, Variant()).first].item; }

void KeyedCollection::SetItem(const Variant& key, Variant item) {
    auto [pos, inserted] = insert(key, std::move(item));
    if (!inserted) entries_[pos].item = std::move(item);  // not moved from when the key was there
}

void KeyedCollection::Add(const Variant& key, Variant item) {
    // When the key is already present, the stored item is left unchanged and the error names the
    // key.
    if (!insert(key, std::move(item)).second)
        throw AutomationError(errc::kKeyExists,
                              "关键字“" + echoedText(convert::toText(key)) + "”已经存在，同一个关键字不能添加两次。");
}

std::vector<Variant> KeyedCollection::Keys() const {
    std::vector<Variant> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.key);
    return out;
}

std::vector<Variant> KeyedCollection::Items() const {
    std::vector<Variant> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.item);
    return out;
}

void KeyedCollection::RemoveAll() {
    entries_.clear();
    hashes_.clear();
    slots_.clear();
    // Clearing the cache also releases the shared texts it was holding.
    sharedHashes_.clear();
}

}  // namespace lorvane
