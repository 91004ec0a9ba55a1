/*
 * Loads the program's skin files and embedded system pictures into one skin pool for tests, and
 * draws skins into images and contact sheets. ProgramArt's constructor installs a PE resource
 * provider, records every top-level skin element of both skin files as a SkinRef, and builds
 * one-state image lists for each PNGSYSTEM index entry. It then pushes the pool on the global skin
 * pool manager, and the destructor pops it again. While a ProgramArt exists, DrawSkinSheet looks
 * each name up at the requested scale, sizes it with DemoSize, and paints one DrawSkinState cell
 * per state.
 */
#include "tests/uiext/art/art_support.h"

#include <QColor>
#include <QPainter>
#include <algorithm>

#include "kit/gfx/gfx_res.h"
#include "kit/gfx/render_factory.h"
#include "kit/qt/qt_bitmap.h"
#include "kit/res/embedded_files.h"
#include "kit/res/res_provider.h"
#include "kit/res/xml.h"
#include "kit/skin/skin_imglist.h"
#include "kit/skin/skin_scrollbar.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace arttest {

using namespace kit;

namespace {

// Percent scaling rounded to the nearest pixel, with halves rounding up: Scaled(34, 125) = (4250 +
// 50) / 100 = 43.
int Scaled(int px, int scale) {
    return (px * scale + 50) / 100;
}

// Looks made for dark backgrounds. The dialog close button named "_black"
// is a black cross for the light theme.
bool IsDarkLook(const std::wstring& name) {
    // Checked before the general rule because this name contains "black" and would otherwise count
    // as dark.
    if (name == L"gs_dlg_btn_close_black") return false;
    return name.find(L"black") != std::wstring::npos || name.ends_with(L"close_white");
}

}  // namespace

ProgramArt::ProgramArt(IRenderFactory* factory)
    : m_app(std::make_unique<SApplication>(factory, &FhResources(), L"ArtTest")),
      m_pool(SAutoRefPtr<SSkinPool>::Adopt(new SSkinPool())) {
    // Resources come from the application's own instance, which holds the embedded FhResources
    // files.
    auto provider = CreateResProvider(RES_PE);
    provider->Init(reinterpret_cast<WPARAM>(m_app->GetInstance()), 0);
    m_app->AddResProvider(provider, nullptr);
    // Starts true and is cleared by any skin file that fails to load; the loop still goes on to
    // the other file.
    m_loaded = true;
    for (const wchar_t* file : {kGlobalSkins, kProgramSkins}) {
        SXmlDoc doc;
        if (!m_app->LoadXml(doc, file)) {
            m_loaded = false;
            continue;
        }
        const SXmlNode root = doc.RootElement();
        for (SXmlNode node = root.FirstChild(); node; node = node.NextSibling()) {
            // Each child is recorded before the pool parses it, so a skin the pool rejects still
            // appears and later draws as missing.
            m_skins.push_back({node.AttributeValue(L"name"), node.Name(), file});
        }
        m_pool->LoadSkins(root);
    }
    // The system pictures, from the index.
    SXmlDoc index;
    // Without the index or with an unparsable one, no system pictures are added and Loaded() is
    // unaffected.
    if (const EmbeddedFile* file = FhResources().Find("uires.idx");
        file && index.LoadBuffer(file->data, file->size)) {
        SXmlDoc pictures;
        SXmlNode root = pictures.Root().AppendChild(L"skin");
        const SXmlNode list = index.RootElement().Child(L"PNGSYSTEM");
        for (SXmlNode entry = list.FirstChild(); entry; entry = entry.NextSibling()) {
            const std::wstring name = L"PNGSYSTEM:" + entry.AttributeValue(L"name");
            SXmlNode picture = root.AppendChild(L"imglist");
            picture.SetAttribute(L"name", name);
            // Name and source are the same resource path, so each picture is looked up under its
            // own resource name.
            picture.SetAttribute(L"src", name);
            m_system.push_back({name, L"imglist", L"uires.idx"});
        }
        m_pool->LoadSkins(root);
    }
    // Pushed last, after both loads, so GETSKIN lookups find these skins only once the pool is
    // complete.
    SSkinPoolMgr::Instance().PushSkinPool(m_pool);
}

ProgramArt::~ProgramArt() {
    // Undoes the constructor in reverse: the pool leaves the manager before this object's
    // reference is released, and then the manager and font cache are reset.
    SSkinPoolMgr::Instance().PopSkinPool(m_pool);
    m_pool.Reset();
    SSkinPoolMgr::Instance().Reset();
    ClearFontCache();
}

CSize DemoSize(ISkinObj* skin, const std::wstring& kind, int scale) {
    // A null skin counts as size 0 x 0; for an imgframe that gives 110 x 0 at 100 %, which
    // DrawSkinState turns into a null image.
    const CSize own = skin ? skin->GetSkinSize() : CSize();
    if (kind == L"imgframe") {
        // Thin bars (rails, lines) keep their height, as their controls do,
        // and so do buttons with an icon in a wide left margin.
        const auto* frame = dynamic_cast<const SSkinImgFrame*>(skin);
        const bool iconLeft = frame && frame->GetMargin().left >= 20;
        // Example at 100 %: a 30 x 20 frame with a small margin becomes max(60, 110) x max(20, 34)
        // = 110 x 34, and a 30 x 6 rail stays 110 x 6.
        const int height =
            own.cy < Scaled(10, scale) || iconLeft ? own.cy : std::max(own.cy, Scaled(34, scale));
        return CSize(std::max(own.cx * 2, Scaled(110, scale)), height);
    }
    if (kind == L"colorrect") return CSize(Scaled(60, scale), Scaled(24, scale));
    if (kind == L"scrollbar") return CSize(own.cx, Scaled(48, scale));
    return own;
}

QImage DrawSkinState(ISkinObj* skin, int state, CSize size) {
    SApplication* app = SApplication::getSingletonPtr();
    // Returns a null image for a null skin, with no application, or for a zero or negative size.
    if (!skin || !app || size.cx <= 0 || size.cy <= 0) return QImage();
    SAutoRefPtr<IRenderTarget> rt = app->GetRenderFactory()->CreateRenderTarget(size.cx, size.cy);
    const CRect all(0, 0, size.cx, size.cy);
    if (auto* bar = dynamic_cast<SSkinScrollbar*>(skin)) {
        // The rail over the whole height and the thumb over its middle half.
        bar->DrawPart(rt, all, ScrollBarPart::Rail, state, true);
        // For a height of 48 the thumb covers rows 12 to 36.
        bar->DrawPart(rt, CRect(0, size.cy / 4, size.cx, size.cy * 3 / 4), ScrollBarPart::Thumb,
                      state, true);
    } else {
        skin->DrawByState(rt, all, state);
    }
    return qt::ImageOf(rt->GetBitmap()).convertToFormat(QImage::Format_ARGB32);
}

QImage DrawSkinSheet(const std::vector<SkinRef>& skins, size_t first, size_t count, int scale) {
    // Clamps the range to the list; first + count is not checked for overflow.
    const size_t last = std::min(skins.size(), first + count);
    if (first >= last) return QImage();
    const int gap = Scaled(8, scale);
    const int label = Scaled(230, scale);
    struct Row {
        const SkinRef* ref;
        ISkinObj* skin;
        CSize size;
        int states;
    };
    std::vector<Row> rows;
    int width = 0;
    int height = gap;
    for (size_t i = first; i < last; ++i) {
        ISkinObj* skin = GETSKIN(skins[i].name, scale);
        const CSize size = DemoSize(skin, skins[i].kind, scale);
        const int states = skin ? skin->GetStates() : 0;
        rows.push_back({&skins[i], skin, size, states});
        // Sheet width is the widest row: label column + states x (cell width + gap) + gap. Three
        // 20-wide states at 100 % give 230 + 3 x 28 + 8 = 322.
        width = std::max(width, label + states * (size.cx + gap) + gap);
        // Rows are at least 18 pixels (scaled) high so the label fits beside short skins.
        height += std::max(size.cy, Scaled(18, scale)) + gap;
    }
    QImage sheet(width, height, QImage::Format_ARGB32);
    sheet.fill(QColor(0xF7, 0xF8, 0xFA));
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(Scaled(12, scale));
    p.setFont(font);
    int y = gap;
    for (const Row& row : rows) {
        const int h = std::max(row.size.cy, Scaled(18, scale));
        // Skins missing from the pool get a red label with "(missing)" and no cells, since their
        // state count is 0.
        p.setPen(row.skin ? QColor(0x44, 0x44, 0x44) : QColor(0xE0, 0x30, 0x30));
        p.drawText(QRect(gap, y, label - gap, h), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdWString(row.ref->name + (row.skin ? L"" : L"  (missing)")));
        int x = label;
        for (int state = 0; state < row.states; ++state) {
            // Each cell is backed first, so transparent skin pixels show the light or dark
            // backdrop their look expects.
            const QColor back = IsDarkLook(row.ref->name) ? QColor(0x2B, 0x2D, 0x31) : Qt::white;
            p.fillRect(QRect(x, y, row.size.cx, row.size.cy), back);
            p.drawImage(x, y, DrawSkinState(row.skin, state, row.size));
            x += row.size.cx + gap;
        }
        y += h + gap;
    }
    return sheet;
}

}  // namespace arttest
