#pragma once

// Skins: named pictures that windows draw by state (0 normal, 1 hover,
// 2 pushed or checked, 3 disabled). A skin is defined once, in the UI
// definition's "skin" element, for the scale its pictures were made for
// (attribute "scale", 100 by default); the skin pool hands out a copy per
// window scale, whose sizes and margins are scaled.
//
// Common attributes: "name", "alpha" (0-255, applied on top of the alpha a
// window draws with), "scale".

#include <string>

#include "kit/core/geometry.h"
#include "kit/gfx/render_target.h"
#include "kit/wnd/attr_map.h"
#include "kit/wnd/sobject.h"

namespace kit {

class ISkinObj : public SObject {
    SOUI_CLASS_NAME_EX(SObject, L"skinobj", Skin)

public:
    // Draws state `state` into `rect`; a state the skin does not have draws
    // state 0.
    virtual void DrawByState(IRenderTarget* rt, const CRect& rect, int state,
                             BYTE alpha = 0xFF) const = 0;
    void DrawByIndex(IRenderTarget* rt, const CRect& rect, int index, BYTE alpha = 0xFF) const {
        DrawByState(rt, rect, index, alpha);
    }
    // The size of one state at the skin's scale; (0, 0) for skins without a
    // size of their own (colours).
    virtual CSize GetSkinSize() const = 0;
    virtual int GetStates() const = 0;
    // The scale this copy draws at.
    virtual int GetScale() const = 0;
    // A copy that draws at `scale`.
    virtual SAutoRefPtr<ISkinObj> Scale(int scale) const = 0;
};

// What every kit skin shares: name, alpha, the authored and the current
// scale.
class SSkinObjBase : public ISkinObj {
    SOUI_CLASS_NAME(ISkinObj, L"skinbase")

public:
    void DrawByState(IRenderTarget* rt, const CRect& rect, int state,
                     BYTE alpha = 0xFF) const override;
    int GetScale() const override { return m_scale; }
    SAutoRefPtr<ISkinObj> Scale(int scale) const override;
    BYTE GetAlpha() const { return m_alpha; }

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"name", OnAttrName)
        ATTR_CUSTOM(L"alpha", OnAttrAlpha)
        ATTR_CUSTOM(L"scale", OnAttrScale)
    SOUI_ATTRS_BREAK()
    // clang-format on

protected:
    virtual void OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const = 0;
    // A new skin of the same kind with the same settings (scale included).
    virtual SAutoRefPtr<SSkinObjBase> Clone() const = 0;
    // Called on a copy made by Scale once its scale is set: a skin whose
    // pictures can be drawn afresh at that scale does it here.
    virtual void OnScaleSet() {}
    void CopyBaseFrom(const SSkinObjBase& other);

    // A length authored at the source scale, in pixels at the current scale.
    int ToScale(int pixels) const;
    CSize ToScale(CSize size) const { return CSize(ToScale(size.cx), ToScale(size.cy)); }
    CRect ToScale(const CRect& r) const {
        return CRect(ToScale(r.left), ToScale(r.top), ToScale(r.right), ToScale(r.bottom));
    }

    BYTE m_alpha = 0xFF;
    int m_srcScale = 100;
    int m_scale = 100;

private:
    HRESULT OnAttrName(const std::wstring& value, BOOL loading);
    HRESULT OnAttrAlpha(const std::wstring& value, BOOL loading);
    HRESULT OnAttrScale(const std::wstring& value, BOOL loading);
};

}  // namespace kit
