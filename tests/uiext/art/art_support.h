#pragma once

// The program's artwork for tests and the contact-sheet tool: an
// application over the program's embedded resources with the skins of
// "UIDEFGLOBAL:global_skin" and "values:skin" in the skin pool manager, and
// a sheet that draws every skin in every state at a scale.

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "kit/app/application.h"
#include "kit/core/geometry.h"
#include "kit/skin/skin_pool.h"

namespace arttest {

inline constexpr wchar_t kGlobalSkins[] = L"UIDEFGLOBAL:global_skin";
inline constexpr wchar_t kProgramSkins[] = L"values:skin";

struct SkinRef {
    std::wstring name;
    std::wstring kind;  // the element name: imglist, imgframe, ...
    std::wstring file;  // the skin file that defines it
};

class ProgramArt {
public:
    // Needs the Qt backend's render factory (or any other).
    explicit ProgramArt(kit::IRenderFactory* factory);
    ~ProgramArt();
    ProgramArt(const ProgramArt&) = delete;
    ProgramArt& operator=(const ProgramArt&) = delete;

    kit::SApplication& App() { return *m_app; }
    // Every skin of both files, in file order.
    const std::vector<SkinRef>& Skins() const { return m_skins; }
    // The kit's system pictures ("PNGSYSTEM:SYS_*") as one-state skins named
    // like their resources, for looking at them whole.
    const std::vector<SkinRef>& SystemPictures() const { return m_system; }
    // False when a skin file is missing or does not parse.
    bool Loaded() const { return m_loaded; }

private:
    std::unique_ptr<kit::SApplication> m_app;
    kit::SAutoRefPtr<kit::SSkinPool> m_pool;
    std::vector<SkinRef> m_skins;
    std::vector<SkinRef> m_system;
    bool m_loaded = false;
};

// The rectangle a skin is shown in at `scale`: its own size, or for skins
// that stretch (frames, colours) a size that shows how they stretch.
kit::CSize DemoSize(kit::ISkinObj* skin, const std::wstring& kind, int scale);

// Straight-alpha pixels of `skin` in `state` drawn into a transparent
// rectangle of `size`.
QImage DrawSkinState(kit::ISkinObj* skin, int state, kit::CSize size);

// A sheet of skins [first, first + count) of the list: one row per skin with
// its name and each state, on a light background (a dark one for the dark
// looks). Null when nothing is in range.
QImage DrawSkinSheet(const std::vector<SkinRef>& skins, size_t first, size_t count, int scale);

}  // namespace arttest
