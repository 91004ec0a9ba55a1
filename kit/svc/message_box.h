#pragma once

// Message boxes. SMessageBox is the kit's own box: a modal dialog on the
// layout "XML:SYS_XML_MSGBOX" (the program's resources may carry their own;
// otherwise the kit's built-in one serves) with a caption, the text
// (wrapped, the box sized to it), an icon and the buttons of the type.
// Enter clicks the focused button, else the default one; Esc, Alt+F4 and
// the close button ("msgclose", or a window with id IDCLOSE) answer
// IDCANCEL when there is a Cancel button, IDOK for an OK-only box, and do
// nothing otherwise. Ctrl+C copies the caption and the text.
//
// A program's own layout finds its parts by name: "msgtitle" (the
// caption), "msgtext" (the text; a content-sized host grows with it),
// "msgicon" (an "msgboxicon"), "msgclose", and the buttons by their ids.
// Missing parts are left out.
//
// Code asks the installed IMessageBoxService (platform_services.h), whose
// default shows an SMessageBox; tests install a scripted one.

#include <string>

#include "kit/host/shost_dialog.h"

namespace kit {

// Buttons.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_TYPEMASK = 0xF;
// Icons.
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0xF0;
// The default button, by position.
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;
// Modality: every box is modal to its owner; these are accepted and kept
// on top where the window system allows.
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;

inline constexpr wchar_t kMsgBoxLayout[] = L"XML:SYS_XML_MSGBOX";

class SMessageBox : public SHostDialog {
public:
    SMessageBox();
    ~SMessageBox() override;

    // Shows the box modal to `owner` (a host, or null; the box takes its
    // scale) and returns the id of
    // the button that ended it (IDOK, IDCANCEL, IDYES, IDNO, IDABORT,
    // IDRETRY, IDIGNORE); 0 when no box can be shown.
    INT_PTR MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                       UINT type);

    // The button ids of a type, left to right.
    static std::vector<int> ButtonsOf(UINT type);
    // The id Esc and the close button answer for the type; 0 for none.
    static int EscapeResultOf(UINT type);

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_ID_COMMAND_RANGE(IDOK, IDNO, OnButton)
        EVENT_NAME_COMMAND(L"msgclose", OnEscape)
        EVENT_ID_COMMAND(IDCLOSE, OnEscape)
        CHAIN_EVENT_MAP(SHostDialog)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SMessageBox)
        MSG_WM_CLOSE(OnEscape)
        CHAIN_MSG_MAP(SHostDialog)
    END_MSG_MAP()
    // clang-format on

protected:
    BOOL OnHostKey(UINT vk, WORD modifiers, UINT dlgCode) override;

private:
    void OnButton(int id);
    void OnEscape();
    // Fills the layout's windows for the box and sizes the window to them.
    void Prepare(const std::wstring& text, const std::wstring& caption, UINT type);

    UINT m_type = MB_OK;
    std::wstring m_text;
    int m_defaultId = IDOK;
};

// Shows an SMessageBox (the default message box service does this).
INT_PTR ShowKitMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                          UINT type);

}  // namespace kit
