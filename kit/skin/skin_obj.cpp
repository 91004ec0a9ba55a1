/*
 * Holds what every kit skin does the same way. DrawByState validates the target, falls back to
 * state 0 and merges alphas before handing off to the kind's OnDraw. Scale clones the skin, sets
 * the new current scale and lets the kind react. ToScale converts lengths authored at the source
 * scale, and the attribute handlers check name, alpha and scale.
 */
#include "kit/skin/skin_obj.h"

#include <cmath>

namespace kit {

void SSkinObjBase::DrawByState(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const {
    if (!rt || rect.IsRectEmpty()) return;
    if (state < 0 || state >= GetStates()) state = 0;
    // The skin's alpha multiplies the caller's: 128 with a skin alpha of 128 gives 16384/255,
    // which is 64.
    OnDraw(rt, rect, state, static_cast<BYTE>(alpha * m_alpha / 255));
}

SAutoRefPtr<ISkinObj> SSkinObjBase::Scale(int scale) const {
    SAutoRefPtr<SSkinObjBase> copy = Clone();
    copy->m_scale = scale;
    // Runs after m_scale is set, so the kind renders for the new scale.
    copy->OnScaleSet();
    return SAutoRefPtr<ISkinObj>(copy.get());
}

void SSkinObjBase::CopyBaseFrom(const SSkinObjBase& other) {
    m_name = other.m_name;
    m_id = other.m_id;
    m_alpha = other.m_alpha;
    m_srcScale = other.m_srcScale;
    m_scale = other.m_scale;
}

int SSkinObjBase::ToScale(int pixels) const {
    if (m_scale == m_srcScale) return pixels;
    // Rounds half up: 7 pixels going from scale 100 to 150 is 10.5, which becomes 11.
    return static_cast<int>(std::floor(static_cast<double>(pixels) * m_scale / m_srcScale + 0.5));
}

HRESULT SSkinObjBase::OnAttrName(const std::wstring& value, BOOL) {
    m_name = value;
    return S_FALSE;
}

HRESULT SSkinObjBase::OnAttrAlpha(const std::wstring& value, BOOL) {
    const auto alpha = attr::ParseInt(value);
    if (!alpha || *alpha < 0 || *alpha > 255) return E_INVALIDARG;
    m_alpha = static_cast<BYTE>(*alpha);
    return S_FALSE;
}

HRESULT SSkinObjBase::OnAttrScale(const std::wstring& value, BOOL) {
    const auto scale = attr::ParseInt(value);
    if (!scale || *scale < 25 || *scale > 800) return E_INVALIDARG;
    // Both scales are set together, so a freshly loaded skin needs no conversion until Scale
    // changes m_scale.
    m_srcScale = m_scale = *scale;
    return S_FALSE;
}

}  // namespace kit
