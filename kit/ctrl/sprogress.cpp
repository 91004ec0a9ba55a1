/*
 * Holds a value clamped into min..max and paints the part of the bar it has reached. Portion turns
 * the value into pixels for GetPosRect and OnPaint. The XML attributes go through SetRange and
 * SetValue, and a value read during loading is kept aside so that a range arriving later can still
 * hold it.
 */
#include "kit/ctrl/sprogress.h"

#include <algorithm>
#include <cstdint>

#include "kit/ctrl/plain_look.h"
#include "kit/skin/skin_pool.h"

namespace kit {

void SProgress::SetRange(int minValue, int maxValue) {
    if (minValue > maxValue) std::swap(minValue, maxValue);
    m_min = minValue;
    m_max = maxValue;
    // A value loaded from XML is re-clamped from what XML asked for, not from its earlier clamp.
    // Value 150 read before max 200 first clamps to 100, then this restores 150.
    m_value = std::clamp(m_loadedValue.value_or(m_value), m_min, m_max);
    Invalidate();
}

void SProgress::OnInitFinished(SXmlNode node) {
    // Once loading is done, range changes from code clamp the current value instead.
    m_loadedValue.reset();
    SWindow::OnInitFinished(node);
}

void SProgress::GetRange(int* minValue, int* maxValue) const {
    if (minValue) *minValue = m_min;
    if (maxValue) *maxValue = m_max;
}

BOOL SProgress::SetValue(int value) {
    value = std::clamp(value, m_min, m_max);
    if (value == m_value) return FALSE;
    m_value = value;
    Invalidate();
    return TRUE;
}

int SProgress::Portion(int length) const {
    // Zero for an empty or one-point range and for a non-positive length. With a range of 0..100,
    // a value of 25 and a length of 200 pixels, the result is 50.
    if (m_max <= m_min || length <= 0) return 0;
    // 64-bit: a wide range times a long bar overflows int.
    return static_cast<int>(static_cast<std::int64_t>(length) * (m_value - m_min) /
                            (static_cast<std::int64_t>(m_max) - m_min));
}

CRect SProgress::GetPosRect() const {
    CRect rc = GetClientRect();
    if (m_vertical) {
        rc.top = rc.bottom - Portion(rc.Height());
    } else {
        rc.right = rc.left + Portion(rc.Width());
    }
    return rc;
}

ISkinObj* SProgress::SkinAtScale(const std::wstring& name) const {
    return name.empty() ? nullptr : GETSKIN(name, GetScale());
}

void SProgress::OnPaint(IRenderTarget* rt) {
    const BYTE alpha = GetStyle().GetAlpha();
    const CRect client = GetClientRect();
    // Without skins: a rounded rail and the reached part in the accent colour.
    const int radius = std::min(client.Width(), client.Height()) / 2;
    if (ISkinObj* bkgnd = SkinAtScale(m_bkgndSkin)) {
        bkgnd->DrawByState(rt, client, 0, alpha);
    } else if (!GetBkgndSkin() && GetStyle().GetBkgndColor() == CR_INVALID) {
        rt->FillRoundRect(client, CSize(radius, radius), plain::kRail);
    }
    const CRect pos = GetPosRect();
    if (pos.IsRectEmpty()) return;
    if (ISkinObj* skin = SkinAtScale(m_posSkin)) {
        skin->DrawByState(rt, pos, 0, alpha);
    } else {
        rt->FillRoundRect(pos, CSize(radius, radius),
                          IsDisabled(TRUE) ? plain::kDisabled : plain::kAccent);
    }
}

HRESULT SProgress::OnAttrMin(const std::wstring& value, BOOL) {
    const auto number = attr::ParseInt(value);
    if (!number) return E_INVALIDARG;
    // Raises max to the new min when needed: min 300 with max 100 gives 300..300.
    SetRange(*number, std::max(*number, m_max));
    return S_OK;
}

HRESULT SProgress::OnAttrMax(const std::wstring& value, BOOL) {
    const auto number = attr::ParseInt(value);
    if (!number) return E_INVALIDARG;
    SetRange(std::min(*number, m_min), *number);
    return S_OK;
}

HRESULT SProgress::OnAttrValue(const std::wstring& value, BOOL loading) {
    const auto number = attr::ParseInt(value);
    if (!number) return E_INVALIDARG;
    if (loading) m_loadedValue = *number;
    SetValue(*number);
    return S_OK;
}

}  // namespace kit
