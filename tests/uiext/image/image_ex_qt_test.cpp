// The image window on the offscreen Qt platform against a loopback HTTP
// server: a picture over HTTP and from "file:///" URLs, a missing one, bytes
// that are no image, redirects (https only, at most three), the reload
// rules of "url_changeLoad", an empty URL, the disc of shape "circle", the
// host's hand-over of WM_IMAGE_LOADED by kit handle (also when the control
// is gone), and destroying the control while the server keeps it waiting.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kit/app/application.h"
#include "kit/host/shost_wnd.h"
#include "kit/qt/qt_backend.h"
#include "kit/res/xml.h"
#include "kit/skin/skin_pool.h"
#include "platform/utf.h"
#include "tests/base/net/http_test_server.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/support/test_media.h"
#include "tests/uiext/image/image_ex_states.h"
#include "uiext/image/simage_wnd_ex.h"

KIT_DECLARE_EMBEDDED_FILES(KitHostTestResources);

namespace {

using namespace kit;
using kittest::qt::ProcessPending;
using kittest::qt::ProcessUntil;

constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="Images" width="200" height="100">
  <root colorBkgnd="#FFFFFF">
    <imgex name="img" pos="0,0" size="40,40"/>
  </root>
</SOUI>
)";

// A PNG of one colour.
std::string Png(int w, int h, QRgb color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class Host : public SHostWnd {
public:
    Host() : SHostWnd(L"LAYOUT:XML_IMAGES") {}
    int loadedMessages = 0;
    int delivered = 0;

    BEGIN_MSG_MAP_EX(Host)
    MESSAGE_HANDLER_EX(WM_IMAGE_LOADED, OnImageLoaded)
    CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()

private:
    LRESULT OnImageLoaded(UINT, WPARAM wParam, LPARAM lParam) {
        ++loadedMessages;
        if (SImageWndEx::OnHostImageLoaded(wParam, lParam)) ++delivered;
        return 0;
    }
};

class UiextImageQt : public ::testing::Test {
protected:
    UiextImageQt() : server([this](const fhtest::HttpRequest& request) { return Serve(request); }) {
        app = std::make_unique<SApplication>(qt::QtBackend::Current()->RenderFactory(),
                                             &KitHostTestResources(), L"UiextImageTest");
        app->RegisterWindowClass<SImageWndEx>();
        std::ofstream(files.File("images.xml")) << kLayout;
        std::ofstream(files.File("uires.idx")) << "<resource><LAYOUT><file name=\"XML_IMAGES\" "
                                                  "path=\"images.xml\"/></LAYOUT></resource>";
        provider = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(files.path().string());
        provider->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app->AddResProvider(provider, nullptr);
        hwnd = host.Create(nullptr, 50, 50);
        host.ShowWindow(SW_SHOW);
        img = host.FindChildByName2<SImageWndEx>(L"img");
    }
    ~UiextImageQt() override {
        if (IsWindow(hwnd)) host.DestroyWindow();
        ProcessPending();
    }

    fhtest::HttpReply Serve(const fhtest::HttpRequest& request) {
        fhtest::HttpReply reply;
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (path == "/red.png") {
            reply.body = Png(20, 20, qRgb(255, 0, 0));
        } else if (path == "/square.png") {
            reply.body = Png(40, 40, qRgb(0, 0, 255));
        } else if (path == "/page") {
            reply.headers.push_back({"Content-Type", "text/html"});
            reply.body = "<html><body>Not an image</body></html>";
        } else if (path == "/moved") {
            // A picture moved to a plain http address.
            reply.status = 302;
            reply.headers.push_back({"Location", server.Url("/red.png")});
        } else if (path == "/slow") {
            // Far longer than any test may run: only a stop ends it.
            reply.delay = std::chrono::minutes(10);
            reply.body = Png(4, 4, qRgb(0, 255, 0));
        } else {
            reply.status = 404;
            reply.body = "missing";
        }
        return reply;
    }
    std::wstring Url(const char* path) const { return platform::Utf8ToWide(server.Url(path)); }
    int GetsOf(const std::string& target) const {
        int n = 0;
        for (const auto& r : server.RequestsOf("GET")) n += r.target == target ? 1 : 0;
        return n;
    }
    // Queues a good picture (20 x 20) after whatever runs and waits until it
    // is stored and announced: the jobs of one control run in order, so
    // everything before it has ended. Callers make sure the picture is not
    // 20 x 20 before.
    void Drain() {
        const std::string path = "/red.png?drain=" + std::to_string(++drains);
        const int before = host.loadedMessages;
        img->SetUrl(Url(path.c_str()));
        EXPECT_TRUE(ProcessUntil([&] {
            SAutoRefPtr<IBitmap> picture = img->GetPicture()->GetImage();
            return GetsOf(path) == 1 && picture && picture->Width() == 20 &&
                   host.loadedMessages > before;
        }));
    }

    fhtest::LoopbackHttpServer server;
    fhtest::TempDir files;
    std::unique_ptr<SApplication> app;
    SAutoRefPtr<IResProvider> provider;
    Host host;
    HWND hwnd = nullptr;
    SImageWndEx* img = nullptr;
    int drains = 0;
};

TEST_F(UiextImageQt, PictureOverHttpIsShownAndAnnouncedOnce) {
    ASSERT_NE(img, nullptr);
    img->SetUrl(Url("/red.png"));
    ASSERT_TRUE(ProcessUntil([&] { return host.loadedMessages == 1; }));
    EXPECT_EQ(host.delivered, 1);
    SAutoRefPtr<IBitmap> picture = img->GetPicture()->GetImage();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Size(), CSize(20, 20));
    EXPECT_TRUE(img->GetPicture()->Test(CASyncBitmap::kLoadedBit));
    const QImage shown = kittest::qt::RenderHost(hwnd);
    EXPECT_EQ(kittest::qt::PixelAt(shown, 20, 20), RGBOPAQUE(255, 0, 0)) << "stretched over 40x40";
    EXPECT_EQ(kittest::qt::PixelAt(shown, 60, 20), RGBOPAQUE(255, 255, 255));
    EXPECT_EQ(GetsOf("/red.png"), 1);
}

TEST_F(UiextImageQt, FailedDownloadsLeaveNoPictureAndPostNothing) {
    struct Case {
        const char* path;
        int gets;  // tries that reached the server
    };
    const Case kCases[] = {
        {"/missing.png", 3},  // every try fails
        {"/page", 1},         // an HTML page: the job ends, no second try
        {"/moved", 3},        // a redirect to http is never followed
    };
    img->SetAttribute(L"url_retries", L"3", FALSE);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        const int posted = host.loadedMessages;
        img->SetUrl(Url(c.path));
        Drain();
        EXPECT_EQ(GetsOf(c.path), c.gets);
        EXPECT_EQ(host.loadedMessages, posted + 1) << "only the good picture was announced";
    }
    EXPECT_EQ(GetsOf("/red.png"), 0);
}

TEST_F(UiextImageQt, ChangeLoadDecidesWhetherTheSameUrlLoadsAgain) {
    struct Case {
        const wchar_t* changeLoad;
        int gets;
    };
    const Case kCases[] = {{L"1", 1}, {L"0", 2}, {L"0x10", 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(platform::WideToUtf8(c.changeLoad));
        img->SetAttribute(L"url_changeLoad", c.changeLoad, FALSE);
        const std::string path = "/square.png?" + platform::WideToUtf8(c.changeLoad);
        const int before = GetsOf(path);
        img->SetUrl(Url(path.c_str()));
        img->SetUrl(Url(path.c_str()));
        img->SetAttribute(L"url_changeLoad", L"0", FALSE);
        Drain();
        EXPECT_EQ(GetsOf(path) - before, c.gets);
    }
}

TEST_F(UiextImageQt, EmptyUrlDropsThePicture) {
    img->SetUrl(Url("/red.png"));
    ASSERT_TRUE(ProcessUntil([&] { return img->GetPicture()->GetImage() != nullptr; }));
    img->SetUrl(L"");
    EXPECT_EQ(img->GetPicture()->GetImage(), nullptr) << "at once, before the job runs";
    EXPECT_TRUE(img->GetUrl().empty());
    const QImage shown = kittest::qt::RenderHost(hwnd);
    EXPECT_EQ(kittest::qt::PixelAt(shown, 20, 20), RGBOPAQUE(255, 255, 255));
}

TEST_F(UiextImageQt, FileUrlsKeepTheLeadingSlashInAnyCase) {
    struct PathCase {
        const wchar_t* url;
        const wchar_t* path;
    };
    const PathCase kPaths[] = {
        {L"file:///home/u/a.png", L"/home/u/a.png"},
        {L"FILE:///home/u/a.png", L"/home/u/a.png"},
        {L"File:///tmp/x y.png", L"/tmp/x y.png"},
        {L"http://127.0.0.1/a.png", L""},
        {L"file://server/a.png", L""},
        {L"file:/", L""},
    };
    for (const PathCase& c : kPaths) {
        EXPECT_EQ(CLoadFile::LocalPathOf(c.url), c.path) << platform::WideToUtf8(c.url);
    }

    std::ofstream(files.File("local.png"), std::ios::binary) << Png(8, 6, qRgb(0, 128, 0));
    const std::wstring path = platform::Utf8ToWide(files.File("local.png"));
    ASSERT_EQ(path.front(), L'/');
    for (const std::wstring& prefix : {std::wstring(L"file://"), std::wstring(L"FILE://")}) {
        SCOPED_TRACE(platform::WideToUtf8(prefix));
        const int before = host.loadedMessages;
        img->SetUrl(prefix + path);
        ASSERT_TRUE(ProcessUntil([&] { return host.loadedMessages > before; }));
        SAutoRefPtr<IBitmap> picture = img->GetPicture()->GetImage();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Size(), CSize(8, 6));
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

// A file URL from a page may name anything: what is no picture file fails
// at once, without waiting on a FIFO's writer or reading a device for ever.
TEST_F(UiextImageQt, FileUrlsOfWhatIsNoPictureFileFailAtOnce) {
    const std::string fifo = files.File("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = files.File("large.png");
    std::ofstream(large, std::ios::binary) << Png(4, 4, qRgb(0, 0, 0));
    std::filesystem::resize_file(large, CASyncBitmap::kMaxFileBytes + 1);
    CASyncBitmap picture(qt::QtBackend::Current()->RenderFactory());
    for (const std::string& path :
         {fifo, std::string("/dev/zero"), files.path().string(), large, files.File("none")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(picture.LoadFromFile(platform::Utf8ToWide(path)), ImageLoadResult::kFailed);
        EXPECT_EQ(picture.GetImage(), nullptr);
    }
}

TEST_F(UiextImageQt, CircleShapeCutsADiscWithTransparentCorners) {
    EXPECT_EQ(img->SetAttribute(L"shape", L"Circle", FALSE), E_FAIL);
    EXPECT_EQ(img->GetShape(), ImageShape::kNone) << "a capital C fails, it stays rectangular";
    EXPECT_EQ(img->SetAttribute(L"filter", L"High", FALSE), E_FAIL);
    ASSERT_TRUE(SUCCEEDED(img->SetAttribute(L"shape", L"circle", FALSE)));
    img->SetUrl(Url("/square.png"));
    ASSERT_TRUE(ProcessUntil([&] { return host.loadedMessages == 1; }));
    SAutoRefPtr<IBitmap> disc = img->GetPicture()->GetImage();
    ASSERT_TRUE(disc);
    ASSERT_EQ(disc->Size(), CSize(40, 40));
    const auto* pixels = static_cast<const std::uint32_t*>(disc->GetPixelBits());
    const auto alpha = [&](int x, int y) { return pixels[y * 40 + x] >> 24; };
    EXPECT_EQ(alpha(0, 0), 0u);
    EXPECT_EQ(alpha(39, 0), 0u);
    EXPECT_EQ(alpha(0, 39), 0u);
    EXPECT_EQ(alpha(39, 39), 0u);
    EXPECT_EQ(alpha(20, 20), 0xFFu);
    EXPECT_EQ(alpha(20, 1), 0xFFu) << "the rim is inside";
    // The host shows the disc over its white background even without
    // "wndShapeChange".
    const QImage shown = kittest::qt::RenderHost(hwnd);
    EXPECT_EQ(kittest::qt::PixelAt(shown, 1, 1), RGBOPAQUE(255, 255, 255));
    EXPECT_EQ(kittest::qt::PixelAt(shown, 20, 20), RGBOPAQUE(0, 0, 255));
}

TEST_F(UiextImageQt, APostForAControlThatIsGoneIsDropped) {
    // A post names the control by its kit handle; the control may be gone
    // by the time the host reads it (a job that sees the stop posts nothing
    // itself, so the late post is sent here by hand).
    img->SetUrl(Url("/red.png"));
    ASSERT_TRUE(ProcessUntil([&] { return host.loadedMessages == 1; }));
    EXPECT_EQ(host.delivered, 1);
    const SWND gone = img->GetSwnd();
    host.GetRoot()->DestroyChild(img);
    img = nullptr;
    ASSERT_TRUE(PostMessage(hwnd, WM_IMAGE_LOADED, 0, static_cast<LPARAM>(gone)));
    ASSERT_TRUE(ProcessUntil([&] { return host.loadedMessages == 2; }));
    EXPECT_EQ(host.delivered, 1) << "the handle resolves to nothing";
    // Another kind of window under that handle's number is never taken for it.
    EXPECT_FALSE(SImageWndEx::OnHostImageLoaded(0, static_cast<LPARAM>(host.GetRoot()->GetSwnd())));
}

TEST_F(UiextImageQt, DestroyingTheControlStopsASlowDownload) {
    img->SetAttribute(L"url_torecv", L"600000", FALSE);
    img->SetAttribute(L"url_toconn", L"600000", FALSE);
    img->SetUrl(Url("/slow"));
    ASSERT_TRUE(ProcessUntil([&] { return GetsOf("/slow") == 1; }));
    // Returns only once the worker has ended; without a stop-aware transfer
    // this would wait for the server's ten minutes.
    host.GetRoot()->DestroyChild(img);
    img = nullptr;
    ProcessPending();
    EXPECT_EQ(host.loadedMessages, 0);
}

TEST_F(UiextImageQt, ScaleChangeLoadsAgainUnlessOnlyChangesLoad) {
    struct Case {
        const wchar_t* changeLoad;
        int gets;  // after the first load and one scale change
    };
    const Case kCases[] = {{L"0", 2}, {L"1", 1}};
    int scale = 100;
    for (const Case& c : kCases) {
        SCOPED_TRACE(platform::WideToUtf8(c.changeLoad));
        img->SetAttribute(L"url_changeLoad", c.changeLoad, FALSE);
        const std::string path = "/square.png?scale" + platform::WideToUtf8(c.changeLoad);
        img->SetUrl(Url(path.c_str()));
        scale += 50;
        host.SetScale(scale);
        img->SetAttribute(L"url_changeLoad", L"0", FALSE);
        Drain();
        EXPECT_EQ(GetsOf(path), c.gets);
    }
}

TEST_F(UiextImageQt, WndShapeChangeClipsTheSkinToTheDisc) {
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadString(L"<skin><colorrect name='sk_gray' normal='#808080'/></skin>"));
    auto pool = SAutoRefPtr<SSkinPool>::Adopt(new SSkinPool());
    ASSERT_EQ(pool->LoadSkins(doc.RootElement()), 1);
    SSkinPoolMgr::Instance().PushSkinPool(pool.get());
    img->SetAttribute(L"skin", L"sk_gray", FALSE);
    img->SetAttribute(L"shape", L"circle", FALSE);
    struct Case {
        const wchar_t* wndShapeChange;
        COLORREF corner;
    };
    const Case kCases[] = {{L"0", RGBOPAQUE(0x80, 0x80, 0x80)}, {L"1", RGBOPAQUE(255, 255, 255)}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(platform::WideToUtf8(c.wndShapeChange));
        img->SetAttribute(L"wndShapeChange", c.wndShapeChange, FALSE);
        const QImage shown = kittest::qt::RenderHost(hwnd);
        EXPECT_EQ(kittest::qt::PixelAt(shown, 1, 1), c.corner);
        EXPECT_EQ(kittest::qt::PixelAt(shown, 20, 20), RGBOPAQUE(0x80, 0x80, 0x80));
    }
    SSkinPoolMgr::Instance().PopSkinPool(pool.get());
}

TEST_F(UiextImageQt, StatesBuildOnAHost) {
    std::ofstream(files.File("local.png"), std::ios::binary) << Png(8, 8, qRgb(0, 128, 0));
    uiexttest::BuildImageExStates(host.GetRoot(), Url("/square.png"),
                                  L"file://" + platform::Utf8ToWide(files.File("local.png")),
                                  L"sk_none");
    ASSERT_TRUE(ProcessUntil([&] { return host.loadedMessages == 2; }));
    auto* avatar = host.FindChildByName2<SImageWndEx>(L"states_avatar");
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->GetShape(), ImageShape::kCircle);
    EXPECT_EQ(avatar->GetFilter(), FilterLevel::High);
}

}  // namespace
