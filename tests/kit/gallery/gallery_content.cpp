/*
 * Fills the gallery window with content that the layout cannot hold. FillGallery looks up controls
 * by name and skips any that are absent. It gives the list a FileRows adapter and selects one row.
 * It also subscribes the menu button's command to a lambda that pops up a menu. FileRows builds
 * each row from the list's template on first use and then writes three text cells derived from the
 * row position.
 */
#include "tests/kit/gallery/gallery_content.h"

#include <memory>
#include <string>

#include "kit/list/adapter.h"
#include "kit/list/slist_view.h"
#include "kit/menu/menu_flags.h"
#include "kit/menu/smenu_ex.h"
#include "kit/wnd/event_args.h"
#include "kit/wnd/swindow.h"

namespace kitgallery {
namespace {

// Rows of made-up video files for the list view.
class FileRows : public kit::SAdapterBase {
public:
    // Fixed at 40 rows, so positions 0 to 39 are bound.
    int GetItemCount() override { return 40; }
    void BindItemView(int position, kit::SWindow* row, kit::SXmlNode xmlTemplate) override {
        // A new row panel is built from the list's template first.
        if (row->GetChildrenCount() == 0) row->InitFromXml(xmlTemplate);
        Set(row, L"col_name", L"holiday_clip_" + std::to_wstring(position + 1) + L".mp4");
        // The multiply and modulo bind before the add, so position 3 gives 12 + 21 % 90 = 33,
        // shown as "33 MB".
        Set(row, L"col_size", std::to_wstring(12 + position * 7 % 90) + L" MB");
        // Position 3 gives minutes 1 + 3 % 9 = 4 and seconds 10 + 39 % 50 = 49, so the cell reads
        // "00:04:49"; seconds stay within 10 to 59 and always have two digits.
        Set(row, L"col_duration",
            L"00:0" + std::to_wstring(1 + position % 9) + L":" +
                std::to_wstring(10 + position * 13 % 50));
    }

private:
    static void Set(kit::SWindow* row, const wchar_t* name, const std::wstring& text) {
        // A row template without a cell of that name is left alone rather than failing.
        if (kit::SWindow* cell = row->FindChildByName(name)) cell->SetWindowText(text);
    }
};

}  // namespace

void FillGallery(kit::SHostWnd& window) {
    if (auto* list = window.FindChildByName2<kit::SListView>(L"gallery_list")) {
        auto rows = kit::SAutoRefPtr<FileRows>::Adopt(new FileRows());
        list->SetAdapter(rows);
        // Preselects the third row, index 2.
        list->SetSel(2);
    }
    // The menu button shows the gallery's menu under itself.
    if (kit::SWindow* button = window.FindChildByName(L"btn_menu")) {
        // The lambda holds the window by reference, so the window must outlive the button's
        // subscription.
        button->subscribeEvent(kit::EVT_CMD, [button, &window](kit::EventArgs*) {
            kit::SMenuEx menu;
            // It returns true even when the menu resource is missing, so the command still counts
            // as handled.
            if (!menu.LoadMenu(L"SMENUEX:menu_gallery")) return true;
            // The button's bottom-left corner is converted to screen coordinates, so the menu
            // opens just below the button.
            const kit::CPoint corner = window.ClientToScreen(
                kit::CPoint(button->GetWindowRect().left, button->GetWindowRect().bottom));
            menu.TrackPopupMenu(kit::TPM_LEFTALIGN | kit::TPM_TOPALIGN | kit::TPM_RETURNCMD,
                                corner.x, corner.y, window.GetHwnd(), button->GetScale());
            return true;
        });
    }
}

}  // namespace kitgallery
