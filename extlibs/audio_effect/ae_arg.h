#pragma once

// Named argument bag of the audio-effect library: the values that configure
// one effect ("sox_ratio", "mix_file_name", ...). A plain value type, so a
// copy is a new bag holding the same values.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace VAE {

class AEArg {
public:
    using Value = std::variant<std::string, bool, float, int64_t, int32_t>;

    // Replaces every value of this bag by the values of `other`.
    void CopyFrom(const AEArg& other) { values_ = other.values_; }

    void SetString(std::string_view key, std::string_view utf8) { Set(key, std::string(utf8)); }
    void SetBool(std::string_view key, bool value) { Set(key, value); }
    void SetFloat(std::string_view key, float value) { Set(key, value); }
    void SetInt64(std::string_view key, int64_t value) { Set(key, value); }
    void SetInt(std::string_view key, int32_t value) { Set(key, value); }

    // The value stored under `key` when it has type T; empty otherwise.
    template <typename T>
    std::optional<T> Get(std::string_view key) const {
        const auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        if (const T* v = std::get_if<T>(&it->second)) return *v;
        return std::nullopt;
    }

    bool Has(std::string_view key) const { return values_.find(key) != values_.end(); }
    bool Empty() const { return values_.empty(); }
    const std::map<std::string, Value, std::less<>>& Values() const { return values_; }

    bool operator==(const AEArg&) const = default;

private:
    void Set(std::string_view key, Value value) {
        values_.insert_or_assign(std::string(key), std::move(value));
    }

    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace VAE
