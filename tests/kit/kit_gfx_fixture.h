#pragma once

// An application on the recording render backend, over the embedded
// resources of tests/kit/host_resources (UI definition with skins, host
// layouts) and a folder of test images made at start:
//   PNG:STATES   40 x 10, four states side by side
//   PNG:VSTATES  10 x 20, two states stacked
//   PNG:FRAME    30 x 30, a nine-grid with 10-pixel margins
//   PNG:SCROLL   32 x 20, a scroll-bar grid of 4 x 5 cells

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/gfx/gfx_res.h"
#include "kit/gfx/recording_render.h"
#include "kit/skin/skin_pool.h"
#include "platform/utf.h"
#include "tests/support/test_media.h"

KIT_DECLARE_EMBEDDED_FILES(KitHostTestResources);

namespace kittest {

class GfxApp : public ::testing::Test {
protected:
    GfxApp() {
        kit::SSkinPoolMgr::Instance().Reset();
        kit::ClearFontCache();
        factory = kit::SAutoRefPtr<kit::SFakeRenderFactory>::Adopt(new kit::SFakeRenderFactory());
        app = std::make_unique<kit::SApplication>(factory.get(), &KitHostTestResources(),
                                                  L"KitHostTest");
        WriteImage("STATES", 40, 10);
        WriteImage("VSTATES", 10, 20);
        WriteImage("FRAME", 30, 30);
        WriteImage("SCROLL", 32, 20);
        std::ofstream(images.File("uires.idx"))
            << "<resource><PNG>" << m_index << "</PNG></resource>";
        imageProvider = kit::CreateResProvider(kit::RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(images.path().string());
        imageProvider->Init(reinterpret_cast<kit::WPARAM>(folder.c_str()), 0);
        app->AddResProvider(imageProvider, nullptr);
        provider = kit::CreateResProvider(kit::RES_PE);
        provider->Init(reinterpret_cast<kit::WPARAM>(app->GetInstance()), 0);
        app->AddResProvider(provider, L"UIDEF:XML_INIT");
    }
    ~GfxApp() override {
        kit::SSkinPoolMgr::Instance().Reset();
        kit::ClearFontCache();
    }

    // A target of the backend, with the default font selected.
    kit::SAutoRefPtr<kit::SRecordingRenderTarget> NewTarget(int w = 400, int h = 300) {
        auto rt = kit::SAutoRefPtr<kit::SRecordingRenderTarget>::Adopt(
            new kit::SRecordingRenderTarget(kit::CSize(w, h)));
        rt->SelectFont(kit::GetFontBySpec(L"", 100));
        return rt;
    }

    kit::SAutoRefPtr<kit::SFakeRenderFactory> factory;
    std::unique_ptr<kit::SApplication> app;
    fhtest::TempDir images;
    kit::SAutoRefPtr<kit::IResProvider> imageProvider;
    kit::SAutoRefPtr<kit::IResProvider> provider;

private:
    void WriteImage(const std::string& name, int w, int h) {
        // Each column its own shade, so that parts differ.
        std::vector<std::uint32_t> pixels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | x;
        }
        std::ofstream(images.File(name + ".ppm"), std::ios::binary)
            << kit::EncodePixmap(w, h, pixels);
        m_index += "<file name=\"" + name + "\" path=\"" + name + ".ppm\"/>";
    }

    std::string m_index;
};

}  // namespace kittest
