// The header control in a host on the fake backend: items from XML, widths
// and rectangles, border drags with their width events, clicks, item swaps,
// "fixWidth", the resize cursor over borders, items added and removed from
// code, and widths at another scale.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/app/translator.h"
#include "tests/kit/list/list_fixture.h"

namespace {

using namespace kit;

class Header : public listtest::ListFixture {
protected:
    Header() {
        // Find flags a failed test when the name is missing or is not a header, so later failures
        // point at the layout rather than at the control.
        hd = Find<SHeaderCtrl>(L"hd");
        fix = Find<SHeaderCtrl>(L"hd_fix");
        for (SHeaderCtrl* h : {hd, fix}) {
            for (int id : {EVT_HEADER_CLICK, EVT_HEADER_ITEMCHANGING, EVT_HEADER_ITEMCHANGED,
                           EVT_HEADER_ITEMSWAP}) {
                // Both headers write to the same seen vector, so each case clears it before acting
                // and then compares the whole ordered list.
                h->subscribeEvent(id, [this](EventArgs* e) {
                    Record(e);
                    return false;
                });
            }
        }
    }

    // Builds one text line per event: the numeric id, then the fields of whichever event type the
    // dynamic_cast matches. For example, a width change of item 0 to 90 becomes "<id> item 0 width
    // 90", and a swap becomes "<id> from 0 to 2".
    void Record(EventArgs* e) {
        std::string line = std::to_string(e->GetID());
        if (auto* c = dynamic_cast<EventHeaderClick*>(e))
            line += " item " + std::to_string(c->iItem);
        if (auto* c = dynamic_cast<EventHeaderItemChanging*>(e)) {
            line += " item " + std::to_string(c->iItem) + " width " + std::to_string(c->nWidth);
        }
        if (auto* c = dynamic_cast<EventHeaderItemChanged*>(e)) {
            line += " item " + std::to_string(c->iItem) + " width " + std::to_string(c->nWidth);
        }
        if (auto* c = dynamic_cast<EventHeaderItemSwap*>(e)) {
            line += " from " + std::to_string(c->iOldIndex) + " to " + std::to_string(c->iNewIndex);
        }
        seen.push_back(line);
    }

    // Hovers first so the header knows the pointer's position before the press, then moves with
    // the button held. The release happens at the last path point, or at the start when the path
    // is empty, so an empty path is a plain click.
    void Drag(CPoint from, std::vector<CPoint> path) {
        backend.MouseMove(hwnd, from);
        backend.Mouse(hwnd, WM_LBUTTONDOWN, from, MK_LBUTTON);
        for (const CPoint& pt : path) backend.Mouse(hwnd, WM_MOUSEMOVE, pt, MK_LBUTTON);
        backend.Mouse(hwnd, WM_LBUTTONUP, path.empty() ? from : path.back());
    }

    SHeaderCtrl* hd = nullptr;
    SHeaderCtrl* fix = nullptr;
    // Event lines in arrival order; tests clear it between cases.
    std::vector<std::string> seen;
};

TEST_F(Header, ItemsComeFromXml) {
    ASSERT_EQ(hd->GetItemCount(), 4);
    struct Case {
        const wchar_t* text;
        int width;
        SHDSORTFLAG sort;
        LPARAM data;
        bool visible;
        CRect rect;
    };
    // Visible rectangles are laid end to end from x 0: Name 0..100, Size 100..180 (100+80), Type
    // 180..240 (180+60). The hidden item gets an empty rectangle and adds nothing to the total.
    const Case kCases[] = {
        {L"Name", 100, ST_NULL, 0, true, CRect(0, 0, 100, 30)},
        {L"Size", 80, ST_UP, 7, true, CRect(100, 0, 180, 30)},
        {L"Type", 60, ST_NULL, 0, true, CRect(180, 0, 240, 30)},
        {L"Hidden", 40, ST_NULL, 0, false, CRect()},
    };
    for (int i = 0; i < 4; ++i) {
        const Case& c = kCases[i];
        SHDITEM item;
        ASSERT_TRUE(hd->GetItem(i, &item));
        EXPECT_EQ(item.strText, c.text);
        EXPECT_EQ(hd->GetItemWidth(i), c.width) << i;
        EXPECT_EQ(item.stFlag, c.sort) << i;
        EXPECT_EQ(item.lParam, c.data) << i;
        EXPECT_EQ(item.bVisible, c.visible) << i;
        EXPECT_EQ(hd->GetItemRect(i), c.rect) << i;
        // With no swaps, the display order and the original index are both the identity.
        EXPECT_EQ(hd->GetItemOrder(i), i);
        EXPECT_EQ(hd->GetOriItemIndex(i), i);
    }
    EXPECT_EQ(hd->GetTotalWidth(), 240) << "hidden items take no room";
    // Index 4 is one past the four items, so GetItem fails before it would use the null
    // out-pointer. An unknown index such as 9 reads as width 0.
    EXPECT_FALSE(hd->GetItem(4, nullptr));
    EXPECT_EQ(hd->GetItemWidth(9), 0);
    EXPECT_TRUE(hd->IsClass(L"header"));
    EXPECT_TRUE(fix->IsFixWidth());
    EXPECT_FALSE(hd->IsFixWidth());
}

TEST_F(Header, InsertAndDeleteKeepIndexesAndOrders) {
    // Inserting at 1 returns that index. The 30-wide item pushes Size from 100..180 to 130..210
    // and the total from 240 to 270.
    EXPECT_EQ(hd->InsertItem(1, L"New", 30), 1);
    ASSERT_EQ(hd->GetItemCount(), 5);
    EXPECT_EQ(hd->GetItemText(2), L"Size") << "later items move up";
    EXPECT_EQ(hd->GetItemRect(1), CRect(100, 0, 130, 30));
    EXPECT_EQ(hd->GetItemRect(2), CRect(130, 0, 210, 30));
    EXPECT_EQ(hd->GetTotalWidth(), 270);
    // An index of -1 appends. With five items already present the new one lands at index 5 and
    // takes the last display order.
    EXPECT_EQ(hd->InsertItem(-1, L"Last", 10), 5);
    EXPECT_EQ(hd->GetItemOrder(5), 5);
    // Deleting index 1 removes "New", so Size is back at index 1. Index 7 is past the five
    // remaining items and is refused.
    EXPECT_TRUE(hd->DeleteItem(1));
    EXPECT_FALSE(hd->DeleteItem(7));
    EXPECT_EQ(hd->GetItemText(1), L"Size");
    // After inserts and deletes, display order and original index must stay inverse maps of each
    // other.
    for (int i = 0; i < hd->GetItemCount(); ++i)
        EXPECT_EQ(hd->GetOriItemIndex(hd->GetItemOrder(i)), i);
    // A negative width is clamped to 0, and the call still reports success.
    EXPECT_TRUE(hd->SetItemWidth(0, -5));
    EXPECT_EQ(hd->GetItemWidth(0), 0) << "never below 0";
    EXPECT_TRUE(seen.empty()) << "code changes fire nothing";
    // The third argument asks for notification. Only then does exactly one width-changed line
    // appear, carrying the new width 90.
    hd->SetItemWidth(0, 90, TRUE);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "18002 item 0 width 90");
}

TEST_F(Header, DraggingABorderReportsTheWidths) {
    struct Case {
        const char* label;
        CPoint from;
        std::vector<CPoint> path;
        std::vector<std::string> events;
        int width0, width1;
    };
    // Each move fires a changing line with the width so far, and the release fires one changed
    // line. "Widen the first" presses on the 100 border and moves to 110 and then 130. In "grip
    // left of the border", a press 3 px short of 100 still grabs it, and moving to 77 gives
    // 100+(77-97)=80: the width follows the distance moved, not the pointer's x. "Not below zero"
    // grabs the 180 border and moves to 50, which gives 80-130, clamped to 0. A press with no move
    // only reports the unchanged width.
    const std::vector<Case> kCases = {
        {"widen the first",
         CPoint(100, 15),
         {CPoint(110, 15), CPoint(130, 15)},
         {"18001 item 0 width 110", "18001 item 0 width 130", "18002 item 0 width 130"},
         130,
         80},
        {"grip left of the border",
         CPoint(97, 15),
         {CPoint(77, 15)},
         {"18001 item 0 width 80", "18002 item 0 width 80"},
         80,
         80},
        {"not below zero",
         CPoint(180, 5),
         {CPoint(50, 5)},
         {"18001 item 1 width 0", "18002 item 1 width 0"},
         100,
         0},
        {"press and release", CPoint(100, 15), {}, {"18002 item 0 width 100"}, 100, 80},
    };
    for (const Case& c : kCases) {
        // Widths are reset without notification so that every case starts from 100 and 80 with an
        // empty log.
        hd->SetItemWidth(0, 100);
        hd->SetItemWidth(1, 80);
        seen.clear();
        Drag(c.from, c.path);
        EXPECT_EQ(seen, c.events) << c.label;
        EXPECT_EQ(hd->GetItemWidth(0), c.width0) << c.label;
        EXPECT_EQ(hd->GetItemWidth(1), c.width1) << c.label;
    }
    hd->SetItemWidth(1, 0);
    // With item 1 at zero width, item 2 starts exactly at item 0's right edge.
    EXPECT_EQ(hd->GetItemRect(2).left, 100) << "items after a border follow it";
}

TEST_F(Header, ClicksAndSwaps) {
    struct Case {
        const char* label;
        bool fixed;
        CPoint from;
        std::vector<CPoint> path;
        std::vector<std::string> events;
        std::vector<int> orderAfter;  // index per display position
    };
    // A press and release inside an item is a click with its index, and a 3 px wobble still counts
    // as a click. Releasing below the 30-pixel header fires nothing. Dragging Name to x 230,
    // inside Type (180..240), moves it to display position 2 while the hidden item stays last.
    // Dragging Type to x 20 puts it first. A 40 px move inside Name's own 100 px swaps nothing. On
    // the fixWidth header, x 100 is read as item 1, and its items never swap.
    const std::vector<Case> kCases = {
        {"click", false, CPoint(50, 15), {}, {"18000 item 0"}, {0, 1, 2, 3}},
        {"small wobble is a click",
         false,
         CPoint(140, 15),
         {CPoint(143, 15)},
         {"18000 item 1"},
         {0, 1, 2, 3}},
        {"released elsewhere", false, CPoint(50, 15), {CPoint(50, 100)}, {}, {0, 1, 2, 3}},
        {"drag first past the last visible",
         false,
         CPoint(50, 15),
         {CPoint(120, 15), CPoint(230, 15)},
         {"18003 from 0 to 2"},
         {1, 2, 0, 3}},
        {"drag last visible to the front",
         false,
         CPoint(200, 15),
         {CPoint(20, 15)},
         {"18003 from 2 to 0"},
         {2, 0, 1, 3}},
        {"drag back to its place", false, CPoint(50, 15), {CPoint(90, 15)}, {}, {0, 1, 2, 3}},
        {"fixWidth border is an item", true, CPoint(100, 55), {}, {"18000 item 1"}, {0, 1}},
        {"no swapping", true, CPoint(50, 55), {CPoint(250, 55)}, {}, {0, 1}},
    };
    for (const Case& c : kCases) {
        SHeaderCtrl* h = c.fixed ? fix : hd;
        // Restores the identity order before each case, because a swap in an earlier case would
        // shift the positions of the later ones.
        for (int i = 0; i < h->GetItemCount(); ++i) h->SetItemOrder(i, i);
        seen.clear();
        Drag(c.from, c.path);
        EXPECT_EQ(seen, c.events) << c.label;
        std::vector<int> order;
        // Collects, for each display position, the original item shown there.
        for (int o = 0; o < h->GetItemCount(); ++o) order.push_back(h->GetOriItemIndex(o));
        EXPECT_EQ(order, c.orderAfter) << c.label;
    }
    // After a swap the rectangles follow the display order.
    hd->SetItemOrder(0, 3);
    // After item 0 moves to display position 3, Size takes 0..80 and Type takes 80..140. The
    // hidden item adds no width, so Name lands at 140..240.
    EXPECT_EQ(hd->GetItemRect(1), CRect(0, 0, 80, 30));
    EXPECT_EQ(hd->GetItemRect(0), CRect(140, 0, 240, 30));
    // The fixWidth drag cases above leave Name at its XML width of 100.
    EXPECT_EQ(fix->GetItemWidth(0), 100) << "fixWidth never resizes";
}

TEST_F(Header, ResizeCursorOnlyOverMovableBorders) {
    SFakeHostNative* native = backend.Native(hwnd);
    ASSERT_NE(native, nullptr);
    struct Case {
        CPoint at;
        const wchar_t* cursor;
    };
    // The resize cursor appears on the border at 100, at 178 (2 px left of the 180 border) and at
    // 241 (1 px past the last visible right edge, 240). The arrow shows inside an item at 50, past
    // the items at 300, and over the fixWidth header at y 55.
    const Case kCases[] = {
        {CPoint(100, 15), L"sizewe"}, {CPoint(50, 15), L"arrow"},  {CPoint(178, 15), L"sizewe"},
        {CPoint(241, 15), L"sizewe"}, {CPoint(300, 15), L"arrow"}, {CPoint(100, 55), L"arrow"},
    };
    for (const Case& c : kCases) {
        backend.MouseMove(hwnd, c.at);
        EXPECT_EQ(native->Cursor(), c.cursor) << c.at.x << "," << c.at.y;
    }
    // The cursor stays while a border is dragged off it.
    backend.MouseMove(hwnd, CPoint(100, 15));
    backend.Mouse(hwnd, WM_LBUTTONDOWN, CPoint(100, 15), MK_LBUTTON);
    // The pointer leaves the border by 40 px while the button is still down.
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(60, 20), MK_LBUTTON);
    EXPECT_EQ(native->Cursor(), L"sizewe");
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(60, 20));
}

TEST_F(Header, HotAndPushedItemStatesAndFlatLook) {
    // Item 1 spans 100..180. Hovering makes its state 1, pressing makes it 2, and after the
    // release and moving far away it returns to 0.
    backend.MouseMove(hwnd, CPoint(140, 15));
    SHDITEM item;
    hd->GetItem(1, &item);
    EXPECT_EQ(item.state, 1u) << "hot";
    backend.Mouse(hwnd, WM_LBUTTONDOWN, CPoint(140, 15), MK_LBUTTON);
    hd->GetItem(1, &item);
    EXPECT_EQ(item.state, 2u) << "pushed";
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(140, 15));
    backend.MouseMove(hwnd, CPoint(500, 300));
    hd->GetItem(1, &item);
    EXPECT_EQ(item.state, 0u);

    // Without skins: a background, separators, the sort mark of item 1 and
    // the texts.
    auto rt = NewTarget(600, 400);
    // Paints into a recording target. Only the three visible items draw text, and the fill count
    // only has to pass a lower bound.
    hd->RedrawRegion(rt, hd->GetWindowRect());
    std::vector<std::wstring> texts;
    int fills = 0;
    for (const SDrawOp& op : rt->Ops()) {
        if (op.kind == SDrawOp::Kind::Text) texts.push_back(op.text);
        if (op.kind == SDrawOp::Kind::FillRect) ++fills;
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Name", L"Size", L"Type"}));
    EXPECT_GT(fills, 6);
}

TEST_F(Header, SwapDragShowsWhereTheItemGoes) {
    backend.MouseMove(hwnd, CPoint(50, 15));
    backend.Mouse(hwnd, WM_LBUTTONDOWN, CPoint(50, 15), MK_LBUTTON);
    // The button is still down, so the swap is in progress when the header repaints.
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(230, 15), MK_LBUTTON);
    auto rt = NewTarget(600, 400);
    hd->RedrawRegion(rt, hd->GetWindowRect());
    std::vector<CRect> marks;
    for (const SDrawOp& op : rt->OpsOf(SDrawOp::Kind::FillRect)) {
        // Keeps only fills in the insertion-mark colour. The single mark is a 2 px bar around x
        // 240, the right edge of Type.
        if (op.color == RGBOPAQUE(0x2F, 0x7B, 0xF5)) marks.push_back(op.rect);
    }
    EXPECT_EQ(marks, std::vector<CRect>{CRect(239, 0, 241, 30)}) << "after the last visible item";
    // The dragged item is drawn where the pointer took it.
    bool ghost = false;
    for (const SDrawOp& op : rt->OpsOf(SDrawOp::Kind::Text))
        ghost |= op.text == L"Name" && op.rect.left > 180;
    EXPECT_TRUE(ghost);
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(230, 15));
    // Once released, Name sits at display position 2, matching the swap case in ClicksAndSwaps.
    EXPECT_EQ(hd->GetOriItemIndex(2), 0);
}

TEST_F(Header, ItemTextsFollowTheLanguage) {
    SAutoRefPtr<ITranslatorMgr> mgr = CreateTranslatorMgr();
    // Builds a translator from a one-message language pack in context "hdr". The distinct guids
    // let the first pack be uninstalled by its id.
    auto pack = [&](const wchar_t* guid, const wchar_t* name) {
        SAutoRefPtr<ITranslator> t = mgr->CreateTranslator();
        SXmlDoc doc;
        EXPECT_TRUE(doc.LoadString(std::wstring(L"<language name='fr' guid='") + guid +
                                   L"'><context name='hdr'><message source='Name' translation='" +
                                   name + L"'/></context></language>"));
        EXPECT_TRUE(t->Load(doc.RootElement()));
        return t;
    };
    const auto first = pack(L"{11111111-0000-0000-0000-000000000001}", L"Nom");
    const auto second = pack(L"{11111111-0000-0000-0000-000000000002}", L"Intitule");
    mgr->SetLanguage(L"fr");
    ASSERT_TRUE(mgr->InstallTranslator(first));
    // The header is built after the application has the translator, so InitFromXml translates
    // "Name". "Size" has no message and stays as written.
    app->SetTranslator(mgr);

    auto header = SAutoRefPtr<SHeaderCtrl>::Adopt(new SHeaderCtrl());
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadString(
        L"<header trCtx='hdr'><items><item>Name</item><item>Size</item></items></header>"));
    header->InitFromXml(doc.RootElement());
    EXPECT_EQ(header->GetItemText(0), L"Nom");
    EXPECT_EQ(header->GetItemText(1), L"Size");

    ASSERT_TRUE(mgr->UninstallTranslator(first->GetGuid()));
    ASSERT_TRUE(mgr->InstallTranslator(second));
    // The language message translates again from the XML source text, now through the second pack.
    header->SendSwndMessage(UM_SETLANGUAGE);
    EXPECT_EQ(header->GetItemText(0), L"Intitule");
    header->SetItemText(1, L"Bytes");
    header->SendSwndMessage(UM_SETLANGUAGE);
    // Text set from code is not a source for translation, so it survives the language message.
    EXPECT_EQ(header->GetItemText(1), L"Bytes") << "code texts stay as given";
    app->SetTranslator(nullptr);
}

TEST_F(Header, WidthsInDpFollowTheScale) {
    // With dp as the default unit, a bare number is in dp and "50px" stays in pixels. The XML
    // shows that a missing width becomes 50 and an empty one becomes 0.
    SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
    auto header = SAutoRefPtr<SHeaderCtrl>::Adopt(new SHeaderCtrl());
    SXmlDoc doc;
    ASSERT_TRUE(
        doc.LoadString(L"<header><items><item width='100'>A</item>"
                       L"<item width='50px'>B</item><item>C</item>"
                       L"<item width=''>D</item></items></header>"));
    header->InitFromXml(doc.RootElement());
    EXPECT_EQ(header->GetItemWidth(0), 100);
    EXPECT_EQ(header->GetItemWidth(2), 50) << "50 when missing";
    EXPECT_EQ(header->GetItemWidth(3), 0) << "empty";
    // At scale 150, 100 dp becomes 150, the default 50 dp becomes 75, and the 50 px item stays 50.
    header->SendSwndMessage(UM_SETSCALE, 150);
    EXPECT_EQ(header->GetItemWidth(0), 150);
    EXPECT_EQ(header->GetItemWidth(1), 50) << "pixels stay";
    EXPECT_EQ(header->GetItemWidth(2), 75);
    SLayoutSize::SetDefaultUnit(LayoutUnit::px);
    SXmlDoc noItems;
    ASSERT_TRUE(noItems.LoadString(L"<header/>"));
    // A header element without an items child makes CreateChildren report failure.
    EXPECT_FALSE(header->CreateChildren(noItems.RootElement()));
}

}  // namespace
