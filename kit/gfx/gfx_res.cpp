/*
 * Holds the application's shared graphics resources: a font cache and a single 1x1 measuring
 * surface, both in function-local statics. Fonts are keyed by the factory and the fully resolved
 * description, so specs that resolve alike share one IFont. Both GetFontBySpec and
 * GetDefaultFontDesc resolve against the UI definition's default font through DefaultFont.
 * ClearFontCache drops the fonts and resets the measuring surface. Images are read from the
 * application's raw resources and decoded into a factory bitmap.
 */
#include "kit/gfx/gfx_res.h"

#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

#include "kit/app/application.h"
#include "kit/core/ui_thread.h"
#include "kit/gfx/render_factory.h"
#include "platform/utf.h"

namespace kit {

namespace {

constexpr const wchar_t* kFallbackFace = L"微软雅黑";
constexpr int kFallbackSize = 14;

// The factory pointer is part of the key, so fonts made by a replaced factory are never returned
// for the new one.
struct FontKey {
    IRenderFactory* factory;
    SFontDesc desc;
    bool operator<(const FontKey& o) const {
        // Every SFontDesc field takes part in the ordering, so two keys are equivalent exactly
        // when the factory and all description fields match.
        return std::tie(factory, desc.face, desc.size, desc.bold, desc.italic, desc.underline,
                        desc.strikeout) < std::tie(o.factory, o.desc.face, o.desc.size, o.desc.bold,
                                                   o.desc.italic, o.desc.underline,
                                                   o.desc.strikeout);
    }
};

// The cache keeps a reference to each font until ClearFontCache empties it.
std::map<FontKey, SAutoRefPtr<IFont>>& FontCache() {
    static std::map<FontKey, SAutoRefPtr<IFont>> cache;
    return cache;
}

// Surfaces belong to their factory: a new factory gets a new one.
struct MeasureTarget {
    IRenderFactory* owner = nullptr;
    SAutoRefPtr<IRenderTarget> target;
};

MeasureTarget& TheMeasureTarget() {
    static MeasureTarget measure;
    return measure;
}

IRenderFactory* Factory() {
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetRenderFactory() : nullptr;
}

// Each part falls back on its own: an empty face or a size of 0 or less in the UI definition keeps
// the fallback value for just that part.
void DefaultFont(std::wstring& face, int& size) {
    face = kFallbackFace;
    size = kFallbackSize;
    if (SApplication* app = SApplication::getSingletonPtr()) {
        const SFontSpec& def = app->GetUiDef().GetDefFont();
        if (!def.face.empty()) face = def.face;
        if (def.size > 0) size = def.size;
    }
}

}  // namespace

SFontDesc GetDefaultFontDesc(int scale) {
    std::wstring face;
    int size = 0;
    DefaultFont(face, size);
    // An empty spec resolves to the scaled default, e.g. size 14 at scale 200 gives 28 pixels.
    return ResolveFontSpec(kit::SFontAttr{}, face, size, scale);
}

SAutoRefPtr<IFont> GetFontBySpec(const std::wstring& spec, int scale) {
    KIT_ASSERT_UI_THREAD();
    IRenderFactory* factory = Factory();
    if (!factory) return nullptr;
    std::wstring face;
    int size = 0;
    DefaultFont(face, size);
    auto parsed = ParseFontSpec(spec);
    if (!parsed) {
        // An unparsable spec is logged and replaced by an empty one, so the caller still gets the
        // default font rather than null.
        std::fprintf(stderr, "kit: font \"%s\" not understood; the default font is used\n",
                     platform::WideToUtf8(spec).c_str());
        parsed = kit::SFontAttr{};
    }
    const FontKey key{factory, ResolveFontSpec(*parsed, face, size, scale)};
    auto& cache = FontCache();
    const auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    SAutoRefPtr<IFont> font = factory->CreateFont(key.desc);
    // A failed creation is not cached, so the next call with the same key tries the factory again.
    if (font) cache.emplace(key, font);
    return font;
}

void ClearFontCache() {
    FontCache().clear();
    TheMeasureTarget() = MeasureTarget{};
}

IRenderTarget* GetMeasureTarget() {
    KIT_ASSERT_UI_THREAD();
    IRenderFactory* factory = Factory();
    if (!factory) return nullptr;
    MeasureTarget& measure = TheMeasureTarget();
    // The surface is rebuilt when the factory changed since it was made or after ClearFontCache
    // reset it.
    if (factory != measure.owner || !measure.target) {
        measure.target = factory->CreateRenderTarget(1, 1);
        measure.owner = factory;
    }
    return measure.target.get();
}

SAutoRefPtr<IBitmap> LoadImageResource(const std::wstring& resName) {
    SApplication* app = SApplication::getSingletonPtr();
    IRenderFactory* factory = Factory();
    if (!app || !factory) return nullptr;
    std::vector<std::uint8_t> bytes;
    // A resource that cannot be read gives null; bytes that fail to decode give an empty bitmap
    // through BitmapFromMemory.
    if (!app->GetRawBuffer(resName, bytes)) return nullptr;
    return BitmapFromMemory(factory, bytes.data(), bytes.size());
}

SAutoRefPtr<IBitmap> BitmapFromMemory(IRenderFactory* factory, const void* data, size_t size) {
    if (!factory) return nullptr;
    SAutoRefPtr<IBitmap> bitmap = factory->CreateBitmap();
    // On a decode failure the bitmap is reset to 0x0, so callers get an empty bitmap instead of
    // null.
    if (bitmap && FAILED(bitmap->LoadFromMemory(data, size))) bitmap->Init(0, 0, nullptr);
    return bitmap;
}

}  // namespace kit
