/*
 * Creates the demo combo and list boxes from inline XML under a given root, referring to the skins
 * "sk_icons" and "sk_check" by name.
 */
#include "tests/uiext/combo/combo_ex_states.h"

#include "kit/wnd/swindow.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/combo/slistbox_ex.h"

namespace uiexttest {

kit::SWindow* BuildComboExStates(kit::SWindow* root) {
    // curSel='1' makes the closed combo show "MKV" with its icon.
    root->CreateChildrenFromXml(
        L"<comboboxEx name='states_combo' pos='10,10' size='200,26' curSel='1' x-offset='4'>"
        L"  <listStyle itemHeight='24' iconSkin='sk_icons' iconPos='6,' textPos='12,'"
        L"    margin='0,0,0,4'/>"
        L"  <items><item text='MP4' icon='0'/><item text='MKV' icon='1'/>"
        L"    <item text='Same as the source' icon='2'/></items>"
        L"</comboboxEx>");
    // A check mark is drawn only for items with an image index.
    root->CreateChildrenFromXml(
        L"<listboxEx name='states_checks' pos='10,50' size='200,80' itemHeight='24'"
        L" imageType='check' checkSkin='sk_check' textPos='6,' hotTrack='1' curSel='0'>"
        L"  <items><item text='Speed first' icon='0'/><item text='Balanced' icon='0'/>"
        L"    <item text='Quality first' icon='0'/></items>"
        L"</listboxEx>");
    // itemPadding insets every 26-pixel row by 4 horizontally and 2 vertically before the icon and
    // text are placed.
    root->CreateChildrenFromXml(
        L"<listboxEx name='states_padded' pos='10,140' size='200,80' itemHeight='26'"
        L" itemPadding='4,2,4,2' imageType='icon' iconSkin='sk_icons' iconPos='4,'"
        L" textPos='6,'>"
        L"  <items><item text='/home/user/Videos' icon='0'/>"
        L"    <item text='/media/disk/out' icon='1'/></items>"
        L"</listboxEx>");
    // Only the combo is returned; the two list boxes are found by name.
    return root->FindChildByName(L"states_combo");
}

}  // namespace uiexttest
