/*
 * Implements SLayoutSize's parsing, pixel conversion and text form. The unit used for unit-less
 * numbers lives in a process-wide atomic that both Parse and the static accessors read. Parse
 * splits a trailing run of lower-case letters off as the unit name and hands the rest to
 * attr::ParseFloat.
 */
#include "kit/core/layout_size.h"

#include <atomic>
#include <cmath>
#include <cwchar>

#include "kit/core/attr_parsers.h"

namespace kit {

namespace {

std::atomic<LayoutUnit> g_defaultUnit{LayoutUnit::px};

// The order must match LayoutUnit's values, because UnitFromName returns an index here and
// ToString indexes by the enum.
constexpr std::wstring_view kUnitNames[] = {L"px", L"dp", L"dip", L"sp"};

}  // namespace

void SLayoutSize::SetDefaultUnit(LayoutUnit unit) {
    g_defaultUnit.store(unit);
}

LayoutUnit SLayoutSize::GetDefaultUnit() {
    return g_defaultUnit.load();
}

std::optional<LayoutUnit> SLayoutSize::UnitFromName(std::wstring_view name) {
    for (size_t i = 0; i < std::size(kUnitNames); ++i) {
        if (kUnitNames[i] == name) {
            return static_cast<LayoutUnit>(i);
        }
    }
    return std::nullopt;
}

std::optional<SLayoutSize> SLayoutSize::Parse(std::wstring_view text) {
    text = attr::Trim(text);
    size_t numberEnd = text.size();
    // Only a to z count as unit letters, so "12dp" splits into "12" and "dp", while "12DP" goes
    // whole to ParseFloat.
    while (numberEnd > 0 && ((text[numberEnd - 1] >= L'a' && text[numberEnd - 1] <= L'z'))) {
        --numberEnd;
    }
    LayoutUnit unit = GetDefaultUnit();
    if (numberEnd < text.size()) {
        const auto named = UnitFromName(text.substr(numberEnd));
        if (!named) {
            return std::nullopt;
        }
        unit = *named;
    }
    const auto number = attr::ParseFloat(text.substr(0, numberEnd));
    if (!number) {
        return std::nullopt;
    }
    return SLayoutSize(static_cast<float>(*number), unit);
}

int SLayoutSize::ToPixel(int scale) const {
    if (IsSpecial()) {
        return static_cast<int>(m_size);
    }
    return ToPixelValue(scale);
}

int SLayoutSize::ToPixelValue(int scale) const {
    if (m_unit == LayoutUnit::px) {
        return static_cast<int>(std::floor(m_size + 0.5f));
    }
    // At scale 150, 10dp gives floor(15.0 + 0.5) = 15 and 3dp gives floor(4.5 + 0.5) = 5; in px,
    // 2.5 gives 3 and -2.5 gives -2.
    return static_cast<int>(std::floor(static_cast<double>(scale) * m_size / 100.0 + 0.5));
}

std::wstring SLayoutSize::ToString() const {
    wchar_t buffer[64];
    std::swprintf(buffer, std::size(buffer), L"%g", static_cast<double>(m_size));
    return std::wstring(buffer) + std::wstring(kUnitNames[static_cast<int>(m_unit)]);
}

}  // namespace kit
