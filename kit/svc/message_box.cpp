/*
 * Shows a modal message box from a layout, falling back to the layout embedded here when the
 * program's resources have none. MessageBox creates the window once, then matches the owner's
 * scale. Prepare then sets texts, icon, close button and the buttons of the type, and picks the
 * default button before DoModal. Keys: Escape ends with the type's escape result, Ctrl+C or
 * Ctrl+Insert copies caption and text, and Enter fires the focused or default button.
 * ShowKitMessageBox writes the message to stderr when nothing was shown.
 */
#include "kit/svc/message_box.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "kit/app/application.h"
#include "kit/core/ui_thread.h"
#include "kit/res/embedded_files.h"
#include "kit/svc/clipboard.h"
#include "kit/svc/msgbox_parts.h"
#include "platform/utf.h"

namespace kit {
namespace {

// The kit's own box, used when the program's resources carry none. Buttons
// stand in the order Windows shows them for every type; the box shows the
// ones of its type.
constexpr std::string_view kIndex = R"(<?xml version="1.0" encoding="utf-8"?>
<resource><XML><file name="SYS_XML_MSGBOX" path="msgbox.xml"/></XML></resource>
)";

// Each button's id is the dialog result it ends with; Prepare finds buttons by these ids.
constexpr std::string_view kLayout = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="" width="-1" height="-1" minsize="300,0" trCtx="msgbox">
  <root name="msgroot" layout="vbox" colorBkgnd="#FFFFFF" colorBorder="#BDBDBD" margin="1">
    <window name="msgtitlebar" size="-2,34" layout="hbox" gravity="center" padding="14,0,4,0"
            colorBkgnd="#F3F3F3">
      <text name="msgtitle" size="0,-1" weight="1" align="left" colorText="#333333" dotted="1"/>
      <msgboxbtn name="msgclose" size="30,26" text="&#215;" flat="1" colorText="#555555"/>
    </window>
    <window name="msgbody" size="-2,-1" layout="hbox" gravity="center" padding="20,20,20,18">
      <msgboxicon name="msgicon" size="32,32" extend_right="14"/>
      <text name="msgtext" size="-1,-1" maxWidth="420" multiLines="1" wordBreak="1"
            colorText="#222222"/>
    </window>
    <window name="msgbuttons" size="-2,-1" layout="hbox" gravity="center" padding="20,0,16,16">
      <window name="msgspacer" size="0,1" weight="1"/>
      <msgboxbtn id="1" name="msgbtn_ok" size="84,30" extend_left="8" focusable="1" text="OK"/>
      <msgboxbtn id="6" name="msgbtn_yes" size="84,30" extend_left="8" focusable="1" text="Yes"/>
      <msgboxbtn id="7" name="msgbtn_no" size="84,30" extend_left="8" focusable="1" text="No"/>
      <msgboxbtn id="3" name="msgbtn_abort" size="84,30" extend_left="8" focusable="1" text="Abort"/>
      <msgboxbtn id="4" name="msgbtn_retry" size="84,30" extend_left="8" focusable="1" text="Retry"/>
      <msgboxbtn id="5" name="msgbtn_ignore" size="84,30" extend_left="8" focusable="1" text="Ignore"/>
      <msgboxbtn id="2" name="msgbtn_cancel" size="84,30" extend_left="8" focusable="1" text="Cancel"/>
    </window>
  </root>
</SOUI>
)";

const unsigned char* Bytes(std::string_view text) {
    // The file's size comes from the string_view, so no terminator is included.
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The index names the layout resource and points it at the second entry.
const EmbeddedFile kFiles[] = {
    {"uires.idx", Bytes(kIndex), kIndex.size()},
    {"msgbox.xml", Bytes(kLayout), kLayout.size()},
};
const EmbeddedFiles kBuiltIn{kFiles};

// Adds the built-in layout to the application while a box is created, when
// the program's resources do not have one.
class BuiltInLayout {
public:
    explicit BuiltInLayout(SApplication& app) : m_app(app) {
        // A program that supplies its own box layout keeps it; nothing is added.
        if (app.GetMatchResProvider(L"XML", L"SYS_XML_MSGBOX")) return;
        m_provider = CreateResProvider(RES_PE);
        // When Init fails, nothing is added, and creation then depends on the program's resources
        // alone.
        if (!m_provider->Init(reinterpret_cast<WPARAM>(&kBuiltIn), 0)) {
            m_provider = nullptr;
            return;
        }
        app.AddResProvider(m_provider.get(), nullptr);
    }
    ~BuiltInLayout() {
        // Removed on scope exit, so the built-in provider is present only while the box is
        // created.
        if (m_provider) m_app.RemoveResProvider(m_provider.get());
    }
    BuiltInLayout(const BuiltInLayout&) = delete;
    BuiltInLayout& operator=(const BuiltInLayout&) = delete;

private:
    SApplication& m_app;
    SAutoRefPtr<IResProvider> m_provider;
};

// Every button id the layout may hold, so that buttons outside the type can be hidden.
constexpr int kAllButtons[] = {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO};

}  // namespace

SMessageBox::SMessageBox() : SHostDialog(kMsgBoxLayout) {}

SMessageBox::~SMessageBox() = default;

std::vector<int> SMessageBox::ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            // Any type value not listed gets OK alone.
            return {IDOK};
    }
}

int SMessageBox::EscapeResultOf(UINT type) {
    const std::vector<int> buttons = ButtonsOf(type);
    for (const int id : buttons) {
        if (id == IDCANCEL) return IDCANCEL;
    }
    // Cancel wins when present, and a box with only OK returns OK. Otherwise Escape does nothing:
    // MB_YESNO gives {IDYES, IDNO} and so 0.
    return buttons.size() == 1 && buttons[0] == IDOK ? IDOK : 0;
}

INT_PTR SMessageBox::MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                                UINT type) {
    KIT_ASSERT_UI_THREAD();
    SApplication* app = SApplication::getSingletonPtr();
    // Without an application, nothing can be shown, and 0 is returned.
    if (!app) return 0;
    // The window is created on the first call only; later calls reuse it.
    if (!IsWindow()) {
        // The box's own parts, even where the program registered no kit
        // controls; a class registered before keeps its first factory.
        app->RegisterWindowClass<SMsgBoxButton>();
        app->RegisterWindowClass<SMsgBoxIcon>();
        // Lives to the end of this block, covering CreateEx, which loads the layout.
        const BuiltInLayout builtIn(*app);
        // A system-modal box stays above other windows.
        const DWORD exStyle = (type & MB_SYSTEMMODAL) ? WS_EX_TOPMOST : 0;
        if (!CreateEx(owner, WS_POPUP | WS_CLIPCHILDREN, exStyle, 0, 0, 0, 0)) return 0;
    }
    // The box is drawn at its owner's scale.
    if (const SHostWnd* ownerHost = FromHwnd(owner);
        ownerHost && ownerHost->GetScale() != GetScale()) {
        SetScale(ownerHost->GetScale());
    }
    Prepare(text, caption, type);
    const INT_PTR result = DoModal(owner);
    // Negative results become 0, the value ShowKitMessageBox reads as nothing shown.
    return result < 0 ? 0 : result;
}

void SMessageBox::Prepare(const std::wstring& text, const std::wstring& caption, UINT type) {
    m_type = type;
    m_text = text;
    SetWindowText(caption);
    if (SWindow* title = FindChildByName(L"msgtitle")) title->SetWindowText(caption);
    if (SWindow* body = FindChildByName(L"msgtext")) body->SetWindowText(text);
    if (SMsgBoxIcon* icon = FindChildByName2<SMsgBoxIcon>(L"msgicon")) {
        icon->SetKind(SMsgBoxIcon::KindOf(type));
        icon->SetVisible(icon->GetKind() != SMsgBoxIcon::Kind::None);
    }
    if (SWindow* close = FindChildByName(L"msgclose")) {
        // The close button appears only when Escape has a result to end with.
        close->SetVisible(EscapeResultOf(type) != 0);
    }
    const std::vector<int> buttons = ButtonsOf(type);
    const size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    // The default-button bits shifted by 8 give a button index; MB_DEFBUTTON2 gives 1. An index
    // past the shown buttons falls back to the first, so MB_YESNO|MB_DEFBUTTON3 selects Yes.
    m_defaultId = buttons[defaultIndex < buttons.size() ? defaultIndex : 0];
    for (const int id : kAllButtons) {
        SWindow* button = FindChildByID(id);
        if (!button) continue;
        const bool shown = std::find(buttons.begin(), buttons.end(), id) != buttons.end();
        button->SetVisible(shown);
        // Only the box's own button class has SetDefault, hence the class check before the cast.
        if (button->IsClass(SMsgBoxButton::GetClassName())) {
            static_cast<SMsgBoxButton*>(button)->SetDefault(id == m_defaultId);
        }
    }
    if (SWindow* button = FindChildByID(m_defaultId)) button->SetFocus();
    // Runs after texts and visibility change, so the box fits the shown content.
    UpdateLayout();
}

void SMessageBox::OnButton(int id) {
    EndDialog(id);
}

void SMessageBox::OnEscape() {
    // A result of 0 leaves the box open.
    if (const int id = EscapeResultOf(m_type)) EndDialog(id);
}

BOOL SMessageBox::OnHostKey(UINT vk, WORD modifiers, UINT dlgCode) {
    if (modifiers == 0 && vk == VK_ESCAPE) {
        OnEscape();
        return TRUE;
    }
    if (modifiers == SAccelerator::kCtrl && (vk == 'C' || vk == VK_INSERT)) {
        // As desktop message boxes do: the caption and the text to the
        // clipboard, for a bug report.
        GetClipboard().SetText(GetWindowText() + L"\n\n" + m_text);
        return TRUE;
    }
    if (modifiers == 0 && vk == VK_RETURN) {
        // The focused button, else the default one.
        SWindow* focus = SWindowMgr::GetWindow(GetFocus());
        // When the focus is not a button, for example nothing focused, the default button is used.
        if (!focus || !focus->IsClass(SButton::GetClassName())) focus = FindChildByID(m_defaultId);
        // A hidden or disabled target does nothing, but the key is still consumed.
        if (focus && focus->IsVisible(TRUE) && !focus->IsDisabled(TRUE)) focus->FireCommand();
        return TRUE;
    }
    // Other keys go to the dialog's own handling.
    return SHostDialog::OnHostKey(vk, modifiers, dlgCode);
}

INT_PTR ShowKitMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                          UINT type) {
    // A fresh box per call, destroyed when this function returns.
    SMessageBox box;
    const INT_PTR result = box.MessageBox(owner, text, caption, type);
    if (result == 0) {
        // Nothing could be shown; the text is not lost.
        std::fprintf(stderr, "[%s] %s\n", platform::WideToUtf8(caption).c_str(),
                     platform::WideToUtf8(text).c_str());
    }
    return result;
}

}  // namespace kit
