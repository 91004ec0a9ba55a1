// The program's skins: every skin of "UIDEFGLOBAL:global_skin" and
// "values:skin" is made from pictures that exist, draws in each of its
// states at 100 % and 200 %, and is exactly twice as large at 200 %; every
// picture of the resource index decodes.

#include <gtest/gtest.h>

#include <QImage>
#include <set>
#include <string>
#include <vector>

#include "kit/gfx/gfx_res.h"
#include "kit/qt/image_helpers.h"
#include "kit/qt/qt_backend.h"
#include "kit/qt/qt_bitmap.h"
#include "kit/res/embedded_files.h"
#include "kit/res/xml.h"
#include "kit/skin/skin_gif.h"
#include "kit/skin/skin_imglist.h"
#include "platform/utf.h"
#include "tests/uiext/art/art_support.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace arttest {
namespace {

using namespace kit;

std::string Narrow(const std::wstring& text) {
    return platform::WideToUtf8(text);
}

int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    }
    return count;
}

// The picture's coverage: alpha summed over the image, in whole pixels.
double Ink(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y)) / 255.0;
    }
    return sum;
}

class ProgramSkins : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        art = new ProgramArt(qt::QtBackend::Current()->RenderFactory());
    }
    static void TearDownTestSuite() {
        delete art;
        art = nullptr;
    }
    static ProgramArt* art;
};

ProgramArt* ProgramSkins::art = nullptr;

TEST_F(ProgramSkins, EverySkinDrawsItsStatesAtTwiceTheSizeAt200) {
    ASSERT_TRUE(art->Loaded());
    ASSERT_FALSE(art->Skins().empty());
    std::set<std::wstring> names;
    for (const SkinRef& ref : art->Skins()) {
        SCOPED_TRACE(Narrow(ref.file + L" " + ref.name));
        EXPECT_TRUE(names.insert(ref.name).second) << "defined twice";
        ISkinObj* at100 = GETSKIN(ref.name, 100);
        ISkinObj* at200 = GETSKIN(ref.name, 200);
        ASSERT_NE(at100, nullptr);
        ASSERT_NE(at200, nullptr);
        ASSERT_EQ(at100->GetStates(), at200->GetStates());
        const CSize size = at100->GetSkinSize();
        EXPECT_EQ(at200->GetSkinSize(), CSize(size.cx * 2, size.cy * 2));
        if (ref.kind != L"colorrect") {
            EXPECT_GT(size.cx, 0);
            EXPECT_GT(size.cy, 0);
        }
        // Buttons have their four looks; the rest at least one.
        if (ref.name.find(L"btn") != std::wstring::npos && ref.kind != L"gif") {
            EXPECT_GE(at100->GetStates(), 4);
        }
        int drawnStates = 0;
        for (int state = 0; state < at100->GetStates(); ++state) {
            const QImage small = DrawSkinState(at100, state, DemoSize(at100, ref.kind, 100));
            const QImage large = DrawSkinState(at200, state, DemoSize(at200, ref.kind, 200));
            ASSERT_EQ(large.size(), small.size() * 2);
            const double smallInk = Ink(small);
            const double largeInk = Ink(large);
            // The same picture: four times the coverage, give or take what
            // antialiased edges make of a pixel at each size.
            if (smallInk > 10) {
                EXPECT_NEAR(largeInk / smallInk, 4.0, 0.6) << "state " << state;
            }
            drawnStates += smallInk > 0;
        }
        EXPECT_GT(drawnStates, 0) << "draws nothing at all";
    }
}

TEST_F(ProgramSkins, EveryPictureOfTheIndexDecodes) {
    const EmbeddedFile* indexFile = FhResources().Find("uires.idx");
    ASSERT_NE(indexFile, nullptr);
    SXmlDoc index;
    ASSERT_TRUE(index.LoadBuffer(indexFile->data, indexFile->size));
    IRenderFactory* factory = art->App().GetRenderFactory();
    int pictures = 0;
    for (const wchar_t* group : {L"PNG", L"PNGTIP", L"ICON", L"PNGGLOBAL", L"PNGSYSTEM"}) {
        const SXmlNode list = index.RootElement().Child(group);
        for (SXmlNode file = list.FirstChild(); file; file = file.NextSibling()) {
            const std::wstring name = std::wstring(group) + L":" + file.AttributeValue(L"name");
            const std::wstring path = file.AttributeValue(L"path");
            SCOPED_TRACE(Narrow(name + L" " + path));
            ++pictures;
            std::vector<std::uint8_t> bytes;
            ASSERT_TRUE(art->App().GetRawBuffer(name, bytes));
            std::vector<SImageFrame> frames;
            ASSERT_TRUE(factory->DecodeFrames(bytes.data(), bytes.size(), frames));
            const IBitmap* first = frames.front().bitmap;
            ASSERT_FALSE(first->IsEmpty());
            EXPECT_GT(OpaquePixels(qt::BitmapToImage(first)), 0) << "an empty picture";
            if (path.ends_with(L".gif")) {
                // The loading animation: several frames of one size that move.
                EXPECT_GE(frames.size(), 4u);
                for (const SImageFrame& frame : frames) {
                    EXPECT_EQ(frame.bitmap->Size(), first->Size());
                    EXPECT_GT(frame.delayMs, 0);
                }
                EXPECT_NE(qt::BitmapToImage(frames[0].bitmap), qt::BitmapToImage(frames[1].bitmap));
            } else {
                // Drawn from vectors, never a bitmap blown up.
                EXPECT_TRUE(path.ends_with(L".svg"));
                EXPECT_TRUE(first->IsScalable());
            }
        }
    }
    EXPECT_GT(pictures, 100);
}

}  // namespace
}  // namespace arttest
