#include "kit/ctrl/slink.h"

namespace kit {

BOOL SLink::OnUpdateCursor(const CPoint& pt) {
    if (SButtonBase::OnUpdateCursor(pt)) return TRUE;
    if (!GetContainer()) return FALSE;
    GetContainer()->SetSwndCursor(L"hand");
    return TRUE;
}

}  // namespace kit
