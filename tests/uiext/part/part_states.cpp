/*
 * Builds a part under the given host root by parsing a one-element XML fragment whose src is the
 * given resource.
 */
#include "tests/uiext/part/part_states.h"

#include "kit/wnd/swindow.h"

namespace uiexttest {

kit::SWindow* BuildPartStates(kit::SWindow* root, const std::wstring& src) {
    return root->CreateChildrenFromXml(L"<part name='states_part' pos='0,0,-0,40' src='" + src +
                                       L"'/>");
}

}  // namespace uiexttest
