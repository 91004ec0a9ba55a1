#pragma once

// A progress bar ("progress"): a value in [min, max] drawn as the part of
// the bar it has reached. The background skin ("bkgndSkin") fills the
// client area and the position skin ("posSkin", also written "posskin")
// the reached part: from the left, or from the bottom with "vertical".
// Values set from code or XML are clamped into the range.

#include <optional>
#include <string>

#include "kit/wnd/swindow.h"

namespace kit {

class SProgress : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"progress")

public:
    SProgress() = default;

    // Keeps min <= max (a reversed pair is swapped) and clamps the value.
    void SetRange(int minValue, int maxValue);
    void GetRange(int* minValue, int* maxValue) const;
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    // Clamps into the range; FALSE when the value stays as it was.
    virtual BOOL SetValue(int value);
    int GetValue() const { return m_value; }
    BOOL IsVertical() const { return m_vertical; }

    // The reached part of the client area, in host client coordinates.
    virtual CRect GetPosRect() const;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"min", OnAttrMin)
        ATTR_CUSTOM(L"max", OnAttrMax)
        ATTR_CUSTOM(L"value", OnAttrValue)
        ATTR_STRINGW(L"bkgndSkin", m_bkgndSkin, TRUE)
        ATTR_STRINGW(L"posSkin", m_posSkin, TRUE)
        ATTR_BOOL(L"vertical", m_vertical, TRUE)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnInitFinished(SXmlNode node) override;
    // The skin named `name` at the window's scale, or null.
    ISkinObj* SkinAtScale(const std::wstring& name) const;
    // Where value sits between min and max, as a part of `length` pixels.
    int Portion(int length) const;

    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    BOOL m_vertical = FALSE;
    std::wstring m_bkgndSkin;
    std::wstring m_posSkin;

private:
    // A value read from XML before the range that holds it.
    std::optional<int> m_loadedValue;

    HRESULT OnAttrMin(const std::wstring& value, BOOL loading);
    HRESULT OnAttrMax(const std::wstring& value, BOOL loading);
    HRESULT OnAttrValue(const std::wstring& value, BOOL loading);
};

}  // namespace kit
