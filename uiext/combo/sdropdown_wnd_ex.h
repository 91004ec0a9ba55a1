#pragma once

// SDropDownWndEx_ComboBox: the drop-down of SComboBoxEx. After the kit's
// creation it trades the tooltip the host got for a fresh one of the
// installed tooltip factory, made for this window once it stands, and
// filters the running loop's messages with it; so the list's item tips go
// through the program's tooltip manager. At destruction the kit hands the
// tooltip back to the factory.

#include "kit/combo/sdropdown_wnd.h"

namespace kit {

class SDropDownWndEx_ComboBox : public SDropDownWnd_ComboBox {
public:
    explicit SDropDownWndEx_ComboBox(ISDropDownOwner* pOwner);

    // Always set: the drop-down's tooltip is replaced at creation.
    bool ReplacesToolTip() const { return m_replaceToolTip; }

    // clang-format off
    BEGIN_MSG_MAP_EX(SDropDownWndEx_ComboBox)
        MSG_WM_CREATE(OnCreate)
        CHAIN_MSG_MAP(SDropDownWnd_ComboBox)
    END_MSG_MAP()
    // clang-format on

protected:
    int OnCreate(LPCREATESTRUCT cs);

    bool m_replaceToolTip = true;
};

}  // namespace kit
