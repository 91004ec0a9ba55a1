// The star rating in a host on the fake backend: its natural size, the star
// chosen by the pointer (through the host's hit test), drawing more chosen
// stars than stars, and the control without a star skin.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_test_support.h"
#include "tests/uiext/star/star_states.h"
#include "uiext/star/sstars_rating.h"

namespace {

using namespace kit;

// "stars" wraps its content and has 10 pixels of right padding, so its width comes from the skins,
// the gap and the padding; "bare" names no skin.
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="Stars" width="300" height="200">
  <root name="root">
    <starsrating name="stars" pos="10,10" size="-1,-1" padding="0,0,10,0" starfore="sk_star1"
      starchoose="sk_star2" stargap="4" starnums="5" starchoosenums="5" cursor="hand" id="IDOK"/>
    <starsrating name="bare" pos="10,100" size="-1,-1" starnums="5"/>
  </root>
</SOUI>
)";

// Two image lists of two states each, over the PNG files that the fixture writes; the layout's
// starfore and starchoose attributes name them.
constexpr wchar_t kSkins[] =
    L"<skin><imglist name='sk_star1' src='PNG:STAR' states='2'/>"
    L"<imglist name='sk_star2' src='PNG:STAR2' states='2'/></skin>";

class UiextStar : public kittest::HostFixture {
protected:
    UiextStar() {
        // Registered before the host is created, so that the layout's starsrating elements can be
        // built.
        app->RegisterWindowClass<SStarsRating>();
        // Two 20 x 20 states side by side.
        WriteStar("STAR");
        WriteStar("STAR2");
        std::ofstream(files.File("stars.xml")) << kLayout;
        // The index maps XML_STARS to the layout and PNG:STAR and PNG:STAR2 to the pixmaps written
        // above.
        std::ofstream(files.File("uires.idx"))
            << "<resource><LAYOUT><file name=\"XML_STARS\" path=\"stars.xml\"/></LAYOUT><PNG>"
               "<file name=\"STAR\" path=\"STAR.ppm\"/><file name=\"STAR2\" path=\"STAR2.ppm\"/>"
               "</PNG></resource>";
        starProvider = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(files.path().string());
        // The provider reads from the temporary folder, whose path is passed as a wide-string
        // pointer.
        starProvider->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app->AddResProvider(starProvider, nullptr);
        SXmlDoc doc;
        EXPECT_TRUE(doc.LoadString(kSkins));
        skins = SAutoRefPtr<SSkinPool>::Adopt(new SSkinPool());
        EXPECT_EQ(skins->LoadSkins(doc.RootElement()), 2);
        // Pushed before host.Create, so the skin names in the layout can be found when its
        // controls are made; the destructor pops it only after the window is gone.
        SSkinPoolMgr::Instance().PushSkinPool(skins.get());
        hwnd = host.Create(nullptr, 100, 100);
        host.ShowWindow(SW_SHOW);
    }
    ~UiextStar() override {
        if (IsWindow(hwnd)) host.DestroyWindow();
        SSkinPoolMgr::Instance().PopSkinPool(skins.get());
    }
    void WriteStar(const std::string& name) {
        // A 40 x 20 image in one colour; read as a two-state list, each star is 20 pixels wide.
        std::vector<std::uint32_t> pixels(40 * 20, 0xFFFFCC00u);
        std::ofstream(files.File(name + ".ppm"), std::ios::binary) << EncodePixmap(40, 20, pixels);
    }
    SStarsRating* Stars(const wchar_t* name = L"stars") {
        return host.FindChildByName2<SStarsRating>(name);
    }
    // The left edges (from the client area's) of the star bitmaps drawn, in
    // order: the row first, then the chosen ones over it.
    std::vector<int> StarLefts(SStarsRating* stars) {
        // Draws the control into a fresh recording target and keeps only the bitmap draws, one per
        // star drawn.
        auto rt = NewTarget();
        stars->RedrawRegion(rt, stars->GetWindowRect());
        std::vector<int> lefts;
        for (const SDrawOp& op : rt->OpsOf(SDrawOp::Kind::Bitmap)) {
            lefts.push_back(static_cast<int>(op.rect.left - stars->GetClientRect().left));
        }
        return lefts;
    }

    fhtest::TempDir files;
    SAutoRefPtr<IResProvider> starProvider;
    SAutoRefPtr<SSkinPool> skins;
    SHostWnd host{L"LAYOUT:XML_STARS"};
    HWND hwnd = nullptr;
};

TEST_F(UiextStar, SizeFitsTheRowOfStarsAndItsPadding) {
    SStarsRating* stars = Stars();
    ASSERT_NE(stars, nullptr);
    // Five stars of 20, four gaps of 4 and a right padding of 10 give 100 + 16 + 10 = 126; the
    // height is the star's 20.
    EXPECT_EQ(stars->GetDesiredSize(-1, -1), CSize(5 * 20 + 4 * 4 + 10, 20));
    EXPECT_EQ(stars->GetWindowRect().Size(), CSize(126, 20)) << "wrap content in the layout";
    EXPECT_EQ(stars->GetChosenCount(), 5);
    EXPECT_EQ(stars->GetID(), IDOK);
}

TEST_F(UiextStar, PointerChoosesTheStarUnderIt) {
    SStarsRating* stars = Stars();
    const CPoint origin = stars->GetClientRect().TopLeft();
    struct Case {
        int x;       // from the client area's left edge
        int before;  // chosen count before the move
        int after;
    };
    // Each slot is a star plus its gap, 24 pixels wide: x = 47 falls in slot 2, 48 in slot 3, and
    // 118 in slot 5 (118 / 24 = 4); 122 lies past 120.
    const Case kCases[] = {
        {0, 5, 1},   {19, 5, 1}, {23, 5, 1},  // the gap after a star is that star's
        {24, 1, 2},  {30, 1, 2}, {47, 1, 2}, {48, 1, 3}, {118, 1, 5},  // the last slot ends at 120
        {122, 3, 3},  // in the right padding: unchanged
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.x);
        // Starting from the count asked for.
        stars->SetAttribute(L"starchoosenums", std::to_wstring(c.before), FALSE);
        backend.MouseMove(hwnd, origin + CPoint(c.x, 10));
        EXPECT_EQ(stars->GetChosenCount(), c.after);
        // A point far outside the control.
        backend.MouseMove(hwnd, CPoint(280, 180));
        EXPECT_EQ(stars->GetChosenCount(), c.after) << "leaving keeps it";
    }
}

TEST_F(UiextStar, ChosenStarsAreDrawnOverTheRowEvenBeyondIt) {
    SStarsRating* stars = Stars();
    // Seven chosen against five stars, so that the drawing goes past the row.
    stars->SetAttribute(L"starchoosenums", L"7", FALSE);
    const std::vector<int> lefts = StarLefts(stars);
    EXPECT_EQ(lefts, (std::vector<int>{0, 24, 48, 72, 96,              // five stars
                                       0, 24, 48, 72, 96, 120, 144}))  // seven chosen
        << "extra chosen stars go past the last star";
    stars->SetAttribute(L"stargap", L"junk", FALSE);
    EXPECT_EQ(stars->GetGap(), 0) << "an unreadable number is 0";
    // The hexadecimal form is read as 3.
    stars->SetAttribute(L"starnums", L"0x3", FALSE);
    EXPECT_EQ(stars->GetStarCount(), 3);
}

TEST_F(UiextStar, WithoutAStarSkinItIsAPlainWindow) {
    SStarsRating* bare = Stars(L"bare");
    ASSERT_NE(bare, nullptr);
    // Without skins, the size falls back to the base window's.
    EXPECT_EQ(bare->GetDesiredSize(-1, -1), bare->SWindow::GetDesiredSize(-1, -1));
    backend.MouseMove(hwnd, bare->GetClientRect().TopLeft() + CPoint(2, 2));
    // Moving the pointer leaves the count at 1.
    EXPECT_EQ(bare->GetChosenCount(), 1) << "mouse moves change nothing";
    EXPECT_TRUE(StarLefts(bare).empty());
}

TEST_F(UiextStar, StatesBuildOnAHost) {
    uiexttest::BuildStarStates(host.GetRoot(), L"sk_star1", L"sk_star2");
    host.UpdateLayout();
    SStarsRating* three = Stars(L"states_three");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->GetChosenCount(), 3);
    // 5 x 20 + 4 x 4 = 116, with no padding in this layout.
    EXPECT_EQ(three->GetWindowRect().Size(), CSize(116, 20));
}

}  // namespace
