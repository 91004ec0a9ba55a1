#pragma once

// The windows of the kit's message box layout, usable in a program's own
// "XML:SYS_XML_MSGBOX" too:
//   "msgboxbtn"   a push button with a flat default look when it has no
//                 skin ("default": the box's default button, drawn with an
//                 accent; "flat": no frame until hovered, for the close
//                 button of the caption)
//   "msgboxicon"  the box's icon drawn as a badge ("kind": none, error,
//                 question, warning, info)

#include "kit/ctrl/sbutton.h"

namespace kit {

class SMsgBoxButton : public SButton {
    SOUI_CLASS_NAME(SButton, L"msgboxbtn")

public:
    void SetDefault(bool isDefault);
    bool IsDefault() const { return m_default; }

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_BOOL(L"default", m_default, TRUE)
        ATTR_BOOL(L"flat", m_flat, TRUE)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    BOOL OnEraseBkgnd(IRenderTarget* rt) override;

private:
    bool m_default = false;
    bool m_flat = false;
};

class SMsgBoxIcon : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"msgboxicon")

public:
    enum class Kind { None, Error, Question, Warning, Info };
    void SetKind(Kind kind);
    Kind GetKind() const { return m_kind; }
    // The kind an MB_ICON* type shows.
    static Kind KindOf(UINT type);

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_ENUM_BEGIN(L"kind", Kind, TRUE)
            ATTR_ENUM_VALUE(L"none", Kind::None)
            ATTR_ENUM_VALUE(L"error", Kind::Error)
            ATTR_ENUM_VALUE(L"question", Kind::Question)
            ATTR_ENUM_VALUE(L"warning", Kind::Warning)
            ATTR_ENUM_VALUE(L"info", Kind::Info)
        ATTR_ENUM_END(m_kind)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    void OnPaint(IRenderTarget* rt) override;

private:
    Kind m_kind = Kind::None;
};

}  // namespace kit
