#pragma once

// Values in insertion order, found by key: a vector of values plus an ordered
// map from key to position. Not locked; the owner guards it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ShareCode {

// The message of the exception RWVector::Get throws for a missing key.
inline constexpr char kRWVectorMissingKey[] =
    "call RWVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key";

template <typename KEY, typename VALUE>
class RWVector {
public:
    static constexpr uint32_t kNotFound = 0xFFFFFFFF;

    // A present key keeps its position and gets the new value; a new key goes
    // to the end.
    void Push(const KEY& key, VALUE value) {
        const auto it = m_index.find(key);
        if (it != m_index.end()) {
            m_values[it->second] = std::move(value);
            return;
        }
        m_values.push_back(std::move(value));
        m_index.emplace(key, static_cast<uint64_t>(m_values.size() - 1));
    }

    // The position, or kNotFound. Positions past 32 bits cannot be told apart
    // from kNotFound; a list that long is not kept here.
    uint32_t IndexOf(const KEY& key) const {
        const auto it = m_index.find(key);
        return it == m_index.end() ? kNotFound : static_cast<uint32_t>(it->second);
    }

    bool Contains(const KEY& key) const { return m_index.count(key) != 0; }

    // Throws std::out_of_range (kRWVectorMissingKey) for a missing key.
    const VALUE& Get(const KEY& key) const {
        const auto it = m_index.find(key);
        if (it == m_index.end()) {
            throw std::out_of_range(kRWVectorMissingKey);
        }
        return m_values[it->second];
    }

    // The caller keeps the position below Size().
    const VALUE& At(size_t position) const { return m_values[position]; }
    VALUE& At(size_t position) { return m_values[position]; }

    size_t Size() const { return m_values.size(); }
    std::vector<VALUE> Values() const { return m_values; }

    // Keeps the order; every later key moves down with its value. A position
    // not below the size changes nothing.
    void EraseAt(size_t position) {
        if (position >= m_values.size()) {
            return;
        }
        for (auto it = m_index.begin(); it != m_index.end();) {
            if (it->second == position) {
                it = m_index.erase(it);
                continue;
            }
            if (it->second > position) {
                --it->second;
            }
            ++it;
        }
        m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(position));
    }

    // A missing key changes nothing.
    void Erase(const KEY& key) {
        const auto it = m_index.find(key);
        if (it != m_index.end()) {
            EraseAt(static_cast<size_t>(it->second));
        }
    }

    // Empties both containers and gives back their storage.
    void Clear() {
        std::vector<VALUE>().swap(m_values);
        std::map<KEY, uint64_t>().swap(m_index);
    }

private:
    std::vector<VALUE> m_values;
    std::map<KEY, uint64_t> m_index;
};

}  // namespace ShareCode
