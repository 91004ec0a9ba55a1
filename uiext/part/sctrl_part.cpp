/*
 * Builds a part's children from a layout resource and remembers their handles, so that a later
 * "src" removes exactly those children. It also turns the messages the host forwards into calls on
 * the handler. The handler's helpers reach the part through its stored pointer and do nothing when
 * that pointer is null.
 */
#include "uiext/part/sctrl_part.h"

#include <algorithm>

#include "kit/app/application.h"
#include "kit/res/xml.h"

namespace kit {

// --- ISCtrlPartHandler ---

void ISCtrlPartHandler::OnPartTimer(UINT_PTR) {}

SWindow* ISCtrlPartHandler::FindChildByName(const std::wstring& name, int depth) const {
    return m_part ? m_part->FindChildByName(name, depth) : nullptr;
}

SWindow* ISCtrlPartHandler::FindChildById(int id, int depth) const {
    return m_part ? m_part->FindChildByID(id, depth) : nullptr;
}

void ISCtrlPartHandler::InvalidatePart() {
    if (m_part) m_part->Invalidate();
}

// --- SCtrlPart ---

SCtrlPart::SCtrlPart() = default;
SCtrlPart::~SCtrlPart() = default;

void SCtrlPart::SetPartHandler(ISCtrlPartHandler* handler) {
    m_handler = handler;
    SendSwndMessage(WM_INITDIALOG, 0, 0);
}

HRESULT SCtrlPart::OnAttrSrc(const std::wstring& value, BOOL loading) {
    if (value.empty()) return S_FALSE;
    // Everything the earlier layout made goes, not only its first element.
    for (SWND swnd : m_sourceChildren) {
        SWindow* child = SWindowMgr::GetWindow(swnd);
        // Handles that no longer resolve, and children now under another parent, are skipped.
        if (child && child->GetParent() == this) DestroyChild(child);
    }
    m_sourceChildren.clear();
    m_source = value;

    const size_t colon = value.find(L':');
    // A value without a colon is a bare layout name: "main" loads "LAYOUT:main".
    const std::wstring resName = colon == std::wstring::npos ? L"LAYOUT:" + value : value;
    SApplication* app = SApplication::getSingletonPtr();
    SXmlDoc doc;
    if (app && app->LoadXml(doc, resName)) {
        SXmlNode root = doc.RootElement();
        // Only an "include" root creates children; any other root, or a failed load, leaves the
        // part empty.
        if (root && attr::NameEquals(root.Name(), L"include")) {
            // New children are appended after the old last child, so the walk starts after it, or
            // at the first child when the part had none.
            SWindow* before = GetLastChild();
            CreateChildren(root);
            for (SWindow* child = before ? before->GetNextSibling() : GetFirstChild(); child;
                 child = child->GetNextSibling()) {
                m_sourceChildren.push_back(child->GetSwnd());
            }
        }
    }
    // During loading, layout happens later; a change at run time repositions and repaints at once.
    if (!loading) {
        UpdateChildrenPosition();
        Invalidate();
    }
    return S_FALSE;
}

LRESULT SCtrlPart::OnForwarded(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The kit's own messages to the window are not the host's to forward.
    SetMsgHandled(FALSE);
    if (!m_handler || msg == UM_SETSCALE || msg == UM_SETLANGUAGE) return 0;
    switch (msg) {
        case WM_INITDIALOG:
            m_handler->OnPartInit();
            return 0;
        case WM_COMMAND:
            // WM_COMMAND packs the notification code in HIWORD and the command id in LOWORD.
            m_handler->OnPartCommand(HIWORD(wParam), LOWORD(wParam), lParam);
            return 0;
        case WM_TIMER:
            m_handler->OnPartTimer(static_cast<UINT_PTR>(wParam));
            return 0;
        case WM_COPYDATA:
            m_handler->OnPartCopyData(wParam, lParam);
            // A delivered record reports success to its sender.
            return IsMsgHandled() ? 1 : 0;
        default:
            return m_handler->OnPartMessage(msg, wParam, lParam);
    }
}

}  // namespace kit
