// A cache keyed by SQL text that keeps the most recently used entries: when
// it is full, the least recently used entry that may go is dropped, so a
// host's hot statements stay however many other texts pass through.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace ado::sqlite {

template <class Value>
class TextCache {
  public:
    explicit TextCache(std::size_t limit) : limit_(limit) {}
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The entry for key, made the most recently used; null when there is none.
    // An entry stays at its address until it is dropped.
    Value* Find(const std::string& key) {
        const auto found = entries_.find(key);
        if (found == entries_.end()) return nullptr;
        order_.splice(order_.begin(), order_, found->second.order);
        return &found->second.value;
    }

    // Adds an entry for key, which must have none, as the most recently used.
    // When the cache is full it first drops the least recently used entry
    // for which mayDrop(value) holds, calling drop(value) before: none when
    // every entry must stay, and the cache then grows past its limit.
    template <class MayDrop, class Drop>
    Value& Add(const std::string& key, Value value, MayDrop mayDrop, Drop drop) {
        if (entries_.size() >= limit_) {
            for (auto last = order_.end(); last != order_.begin();) {
                --last;
                const auto entry = entries_.find(**last);
                if (!mayDrop(entry->second.value)) continue;
                drop(entry->second.value);
                order_.erase(last);
                entries_.erase(entry);
                break;
            }
        }
        // The entry's place in the order is made first: an entry without one
        // (memory ran out in between) would break the next Find.
        order_.push_front(nullptr);
        try {
            const auto added = entries_.emplace(key, Entry{std::move(value), order_.begin()}).first;
            order_.front() = &added->first;
            return added->second.value;
        } catch (...) {
            order_.pop_front();
            throw;
        }
    }

    // Drops key's entry, if any, calling drop(value) first.
    template <class Drop>
    void Erase(const std::string& key, Drop drop) {
        const auto found = entries_.find(key);
        if (found == entries_.end()) return;
        drop(found->second.value);
        order_.erase(found->second.order);
        entries_.erase(found);
    }

    template <class Visit>
    void ForEach(Visit visit) {
        for (auto& entry : entries_) visit(entry.second.value);
    }
    void Clear() {
        order_.clear();
        entries_.clear();
    }
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        Value value;
        std::list<const std::string*>::iterator order;
    };
    std::size_t limit_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<const std::string*> order_;  // most recently used first; the entries' keys
};

}  // namespace ado::sqlite
