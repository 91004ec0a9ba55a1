#pragma once

// A length of a layout: a number with a unit. "px" is device pixels; "dp",
// "dip" and "sp" scale with the window (the kit's scale in percent, 100 to
// 300); a number without a unit takes the process-wide default unit, which
// start-up sets before any layout is read. -1 (wrap the content) and -2
// (match the parent) are markers that never scale.

#include <optional>
#include <string>
#include <string_view>

namespace kit {

enum class LayoutUnit { px = 0, dp = 1, dip = 2, sp = 3 };

class SLayoutSize {
public:
    static constexpr int kWrapContent = -1;
    static constexpr int kMatchParent = -2;

    constexpr SLayoutSize() = default;
    constexpr SLayoutSize(float size, LayoutUnit unit) : m_size(size), m_unit(unit) {}

    // Unit-less numbers of layouts and of code-set attributes use this.
    static void SetDefaultUnit(LayoutUnit unit);
    static LayoutUnit GetDefaultUnit();
    // "px", "dp", "dip", "sp" (lower case).
    static std::optional<LayoutUnit> UnitFromName(std::wstring_view name);

    // "12", "12dp", "1.5px", "-1", "-2"; nothing for anything else.
    static std::optional<SLayoutSize> Parse(std::wstring_view text);

    float GetSize() const { return m_size; }
    LayoutUnit GetUnit() const { return m_unit; }
    bool IsWrapContent() const { return m_size == kWrapContent; }
    bool IsMatchParent() const { return m_size == kMatchParent; }
    bool IsSpecial() const { return IsWrapContent() || IsMatchParent(); }
    bool IsZero() const { return m_size == 0; }

    // Pixels at `scale` percent: px rounds the number, the other units give
    // floor(scale * size / 100 + 0.5); -1 and -2 are returned as they are.
    int ToPixel(int scale) const;
    // The same without the -1/-2 markers: for offsets, where -1 is a length.
    int ToPixelValue(int scale) const;

    // Text form with its unit, as Parse reads it.
    std::wstring ToString() const;

    friend bool operator==(const SLayoutSize&, const SLayoutSize&) = default;

private:
    float m_size = 0;
    LayoutUnit m_unit = LayoutUnit::px;
};

}  // namespace kit
