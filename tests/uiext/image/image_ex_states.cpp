/*
 * Adds two image windows under `root` by parsing inline XML: a 40 by 40 avatar at 10,10 cut to a
 * circle, with high filtering, window clipping, `skin` and `avatarUrl`, and an 80 by 40 picture at
 * 60,10 loading `fileUrl`.
 */
#include "tests/uiext/image/image_ex_states.h"

#include "kit/wnd/swindow.h"

namespace uiexttest {

void BuildImageExStates(kit::SWindow* root, const std::wstring& avatarUrl,
                        const std::wstring& fileUrl, const std::wstring& skin) {
    root->CreateChildrenFromXml(L"<imgex name='states_avatar' pos='10,10' size='40,40' skin='" +
                                skin + L"' shape='circle' filter='high' wndShapeChange='1' url='" +
                                avatarUrl + L"'/>");
    root->CreateChildrenFromXml(L"<imgex name='states_picture' pos='60,10' size='80,40' url='" +
                                fileUrl + L"'/>");
}

}  // namespace uiexttest
