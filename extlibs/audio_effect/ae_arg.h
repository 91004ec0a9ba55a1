#pragma once

// Named argument bag of the audio-effect library: the values that configure
// one effect ("sox_ratio", "mix_file_name", ...). A plain value type, so a
// copy is a new bag holding the same values.

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

    // A number stored under `key` whatever its numeric type (bool counts as
    // 0/1); empty for a text or a missing key. Effects read their arguments
    // this way, so a caller may store "mix_repeat" as a bool or as an int.
    std::optional<double> GetReal(std::string_view key) const {
        const auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return std::visit(
            [](const auto& v) -> std::optional<double> {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    return std::nullopt;
                } else {
                    return static_cast<double>(v);
                }
            },
            it->second);
    }

    // Same for whole numbers: integers and bools as they are; a float only
    // when it is finite and whole.
    std::optional<int64_t> GetInteger(std::string_view key) const {
        const auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return std::visit(
            [](const auto& v) -> std::optional<int64_t> {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    return std::nullopt;
                } else if constexpr (std::is_same_v<T, float>) {
                    if (!std::isfinite(v) || std::trunc(v) != v || std::fabs(v) > 9.0e18f) {
                        return std::nullopt;
                    }
                    return static_cast<int64_t>(v);
                } else {
                    return static_cast<int64_t>(v);
                }
            },
            it->second);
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
