/*
 * Adds three children to the given root from XML: two icon controls that load the named icon at 24
 * and 30 units through "src2", and an "edit2" editor with accel "esc".
 */
#include "tests/uiext/edit/edit_ex_states.h"

#include "kit/wnd/swindow.h"

namespace uiexttest {

void BuildEditExStates(kit::SWindow* root, const std::wstring& icon) {
    root->CreateChildrenFromXml(L"<iconex name='states_logo24' pos='10,10' src2='" + icon +
                                L":24'/>");
    root->CreateChildrenFromXml(L"<iconex name='states_logo30' pos='50,10' src2='" + icon +
                                L":30'/>");
    root->CreateChildrenFromXml(
        L"<edit2 name='states_edit' pos='10,60' size='160,26' accel='esc' text='Output name'/>");
}

}  // namespace uiexttest
