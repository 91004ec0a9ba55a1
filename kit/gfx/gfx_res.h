#pragma once

// Fonts and images of the running application, made through its render
// factory (SApplication::GetRenderFactory). UI thread only. Without an
// application or a factory every call gives null.

#include <string>

#include "kit/gfx/bitmap.h"
#include "kit/gfx/font.h"
#include "kit/gfx/render_target.h"

namespace kit {

// The font of a "font" attribute value at `scale` per cent; an empty spec is
// the UI definition's default font. A spec that does not parse gives the
// default font too. Fonts are shared: equal descriptions give one object.
SAutoRefPtr<IFont> GetFontBySpec(const std::wstring& spec, int scale);
// The default font's description at `scale` (face "微软雅黑" and size 14
// when the UI definition names none).
SFontDesc GetDefaultFontDesc(int scale);
// Drops the shared fonts and the measuring surface: when the factory or the
// UI definition changes, and before the render factory and its window
// system go (a backend's teardown calls it).
void ClearFontCache();

// A small surface for measuring text (shared; select a font before use and
// leave nothing selected that matters afterwards); null without a factory.
IRenderTarget* GetMeasureTarget();

// An image resource ("TYPE:name") decoded through the factory; null when it
// is missing, an empty bitmap when it does not decode.
SAutoRefPtr<IBitmap> LoadImageResource(const std::wstring& resName);

}  // namespace kit
