/*
 * Adds three star ratings under `root`: two share the given skins with five stars and have five or
 * three chosen, and one has no skin and a fixed 60 x 20 size.
 */
#include "tests/uiext/star/star_states.h"

#include "kit/wnd/swindow.h"

namespace uiexttest {

void BuildStarStates(kit::SWindow* root, const std::wstring& fore, const std::wstring& chosen) {
    // The skin attributes, each with a leading space, are spliced into the first two elements
    // only.
    const std::wstring skins = L" starfore='" + fore + L"' starchoose='" + chosen + L"'";
    root->CreateChildrenFromXml(L"<starsrating name='states_all' pos='10,10' size='-1,-1'" + skins +
                                L" stargap='4' starnums='5' starchoosenums='5'/>");
    root->CreateChildrenFromXml(L"<starsrating name='states_three' pos='10,40' size='-1,-1'" +
                                skins + L" stargap='4' starnums='5' starchoosenums='3'/>");
    root->CreateChildrenFromXml(
        L"<starsrating name='states_bare' pos='10,70' size='60,20' starnums='5'/>");
}

}  // namespace uiexttest
