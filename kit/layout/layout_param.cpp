/*
 * Parses a window's own layout attributes into SLayoutParam, one name at a time, and leaves every
 * field unchanged when a value is rejected. Each known name returns S_OK or E_INVALIDARG, and any
 * other name falls through to E_FAIL so the caller can try it elsewhere.
 */
#include "kit/layout/layout_param.h"

#include "kit/core/attr_parsers.h"

namespace kit {

HRESULT SLayoutParam::SetAttribute(const std::wstring& name, const std::wstring& value) {
    using attr::NameEquals;
    if (NameEquals(name, L"pos")) {
        const auto pos = ParsePos(value);
        if (!pos) return E_INVALIDARG;
        m_pos = *pos;
        return S_OK;
    }
    if (NameEquals(name, L"size")) {
        const auto parts = attr::SplitList(value);
        // Both halves are parsed before either is stored, so "10" or "10,20,30" leaves the old
        // width and height as they were.
        if (parts.size() != 2) return E_INVALIDARG;
        const auto w = SLayoutSize::Parse(parts[0]);
        const auto h = SLayoutSize::Parse(parts[1]);
        if (!w || !h) return E_INVALIDARG;
        m_width = *w;
        m_height = *h;
        return S_OK;
    }
    // Width and height share one parse; the name is tested again to pick which optional field
    // receives the value.
    if (NameEquals(name, L"width") || NameEquals(name, L"height")) {
        const auto size = SLayoutSize::Parse(value);
        if (!size) return E_INVALIDARG;
        (NameEquals(name, L"width") ? m_width : m_height) = *size;
        return S_OK;
    }
    if (NameEquals(name, L"offset")) {
        const auto parts = attr::SplitList(value);
        if (parts.size() != 2) return E_INVALIDARG;
        const auto x = attr::ParseFloat(parts[0]);
        const auto y = attr::ParseFloat(parts[1]);
        if (!x || !y) return E_INVALIDARG;
        m_offsetX = static_cast<float>(*x);
        m_offsetY = static_cast<float>(*y);
        return S_OK;
    }
    if (NameEquals(name, L"weight")) {
        const auto weight = attr::ParseFloat(value);
        // Negative weights are refused; zero, the default, gets no share of the spare room in a
        // linear layout.
        if (!weight || *weight < 0) return E_INVALIDARG;
        m_weight = static_cast<float>(*weight);
        return S_OK;
    }
    if (NameEquals(name, L"extend")) {
        const auto rect = SLayoutRect::Parse(value);
        if (!rect) return E_INVALIDARG;
        m_extend = *rect;
        return S_OK;
    }
    // Each single-side name selects one edge of m_extend by pointer, so the other three sides keep
    // their earlier values.
    SLayoutSize* side = NameEquals(name, L"extend_left")     ? &m_extend.left
                        : NameEquals(name, L"extend_top")    ? &m_extend.top
                        : NameEquals(name, L"extend_right")  ? &m_extend.right
                        : NameEquals(name, L"extend_bottom") ? &m_extend.bottom
                                                             : nullptr;
    if (side) {
        const auto size = SLayoutSize::Parse(value);
        if (!size) return E_INVALIDARG;
        *side = *size;
        return S_OK;
    }
    return E_FAIL;
}

}  // namespace kit
