/*
 * Parses the custom attributes of a host layout's top element into SHostWndAttr and checks each
 * value before storing it. An invalid value returns E_INVALIDARG and leaves the previous setting
 * as it was. Sizes keep their layout units and become pixels only when a scale is given.
 */
#include "kit/host/host_attr.h"

#include "kit/app/application.h"

namespace kit {

namespace {

// Accepts exactly two list items that both parse: "400,300" gives a pair, while "400" or
// "400,300,1" give nothing.
std::optional<std::pair<SLayoutSize, SLayoutSize>> ParseSizePair(const std::wstring& value) {
    const auto items = attr::SplitList(value);
    if (items.size() != 2) return std::nullopt;
    const auto w = SLayoutSize::Parse(items[0]);
    const auto h = SLayoutSize::Parse(items[1]);
    if (!w || !h) return std::nullopt;
    return std::pair{*w, *h};
}

// A window size: a length, or -1 (the content's size); -2 means nothing for
// a top-level window.
bool IsWindowSize(const SLayoutSize& size) {
    // Example: "-1" (wrap content) and "300" pass, and "-2" fails.
    return !size.IsMatchParent() && (size.IsWrapContent() || size.GetSize() >= 0);
}

}  // namespace

CSize SHostWndAttr::GetMinSize(int scale) const {
    return CSize(m_minWidth.ToPixelValue(scale), m_minHeight.ToPixelValue(scale));
}

void SHostWndAttr::Retranslate() {
    // Builds the shown title again from the stored source, so a language change or a later trCtx
    // translates it anew.
    m_title = TrText(m_titleSource);
}

HRESULT SHostWndAttr::OnAttrTitle(const std::wstring& value, BOOL) {
    m_titleSource = value;
    m_title = TrText(value);
    return S_OK;
}

HRESULT SHostWndAttr::OnAttrWidth(const std::wstring& value, BOOL) {
    const auto size = SLayoutSize::Parse(value);
    if (!size || !IsWindowSize(*size)) return E_INVALIDARG;
    m_width = *size;
    return S_OK;
}

HRESULT SHostWndAttr::OnAttrHeight(const std::wstring& value, BOOL) {
    const auto size = SLayoutSize::Parse(value);
    if (!size || !IsWindowSize(*size)) return E_INVALIDARG;
    m_height = *size;
    return S_OK;
}

HRESULT SHostWndAttr::OnAttrSize(const std::wstring& value, BOOL) {
    const auto pair = ParseSizePair(value);
    if (!pair || !IsWindowSize(pair->first) || !IsWindowSize(pair->second)) return E_INVALIDARG;
    m_width = pair->first;
    m_height = pair->second;
    return S_OK;
}

HRESULT SHostWndAttr::OnAttrMinSize(const std::wstring& value, BOOL) {
    const auto pair = ParseSizePair(value);
    // Unlike width and height, the minimum size takes no -1: both parts must be zero or more.
    if (!pair || pair->first.GetSize() < 0 || pair->second.GetSize() < 0) return E_INVALIDARG;
    m_minWidth = pair->first;
    m_minHeight = pair->second;
    return S_OK;
}

HRESULT SHostWndAttr::OnAttrMargin(const std::wstring& value, BOOL) {
    const auto margin = SLayoutRect::Parse(value);
    if (!margin) return E_INVALIDARG;
    m_margin = *margin;
    return S_OK;
}

HRESULT SHostWndAttr::OnAttrAlpha(const std::wstring& value, BOOL) {
    const auto alpha = attr::ParseInt(value);
    // Example: "128" stores 128, while "256", "-1" or a non-number are rejected.
    if (!alpha || *alpha < 0 || *alpha > 255) return E_INVALIDARG;
    m_alpha = static_cast<BYTE>(*alpha);
    return S_OK;
}

}  // namespace kit
