// The program's artwork: every skin in every state, a page of skins each,
// and the kit's system pictures whole.

#include <algorithm>

#include "kit/app/application.h"
#include "kit/res/embedded_files.h"
#include "kit/res/xml.h"
#include "kit/skin/skin_pool.h"
#include "tests/ui_gallery/scene.h"
#include "tests/uiext/art/art_support.h"

// Declares the embedded resource set whose uires.idx index SystemPictures reads.
KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace uigallery {

namespace {

// Skins per sheet: 60 program skins would give pages of 26, 26 and 8, named skins1 to skins3.
constexpr size_t kPerPage = 26;

// The skins of the two skin files, in file order.
std::vector<arttest::SkinRef> ProgramSkins() {
    std::vector<arttest::SkinRef> skins;
    // Without an application the list is empty, and AddArtScenes then adds no skins pages.
    kit::SApplication* app = kit::SApplication::getSingletonPtr();
    if (!app) return skins;
    for (const wchar_t* file : {arttest::kGlobalSkins, arttest::kProgramSkins}) {
        kit::SXmlDoc doc;
        // A skin file that fails to load is skipped, and the other file's skins still count.
        if (!app->LoadXml(doc, file)) continue;
        const kit::SXmlNode root = doc.RootElement();
        for (kit::SXmlNode node = root.FirstChild(); node; node = node.NextSibling()) {
            // Nodes with an empty name are skipped. Every other child of the root counts as one
            // skin, named by its name attribute and typed by its node name.
            if (node.Name().empty()) continue;
            skins.push_back({node.AttributeValue(L"name"), node.Name(), file});
        }
    }
    return skins;
}

// The system pictures of the index as one-state skins named like their
// files, in a pool that is pushed while it lives.
class SystemPictures {
public:
    SystemPictures() : m_pool(kit::SAutoRefPtr<kit::SSkinPool>::Adopt(new kit::SSkinPool())) {
        kit::SXmlDoc index;
        const kit::EmbeddedFile* file = FhResources().Find("uires.idx");
        // Without the index, or when it does not parse, no skins are loaded or pushed and Skins()
        // stays empty.
        if (!file || !index.LoadBuffer(file->data, file->size)) return;
        kit::SXmlDoc pictures;
        kit::SXmlNode root = pictures.Root().AppendChild(L"skin");
        const kit::SXmlNode list = index.RootElement().Child(L"PNGSYSTEM");
        for (kit::SXmlNode entry = list.FirstChild(); entry; entry = entry.NextSibling()) {
            const std::wstring name = entry.AttributeValue(L"name");
            kit::SXmlNode picture = root.AppendChild(L"imglist");
            picture.SetAttribute(L"name", name);
            // Each index entry becomes an imglist skin whose source is the same name under
            // PNGSYSTEM, so an entry named foo gets src PNGSYSTEM:foo.
            picture.SetAttribute(L"src", L"PNGSYSTEM:" + name);
            m_skins.push_back({name, L"imglist", L"uires.idx"});
        }
        m_pool->LoadSkins(root);
        // Pushed so that drawing finds these skins by name while this object lives. The destructor
        // pops the same pool.
        kit::SSkinPoolMgr::Instance().PushSkinPool(m_pool);
    }
    ~SystemPictures() { kit::SSkinPoolMgr::Instance().PopSkinPool(m_pool); }
    SystemPictures(const SystemPictures&) = delete;
    SystemPictures& operator=(const SystemPictures&) = delete;

    const std::vector<arttest::SkinRef>& Skins() const { return m_skins; }

private:
    kit::SAutoRefPtr<kit::SSkinPool> m_pool;
    std::vector<arttest::SkinRef> m_skins;
};

}  // namespace

void AddArtScenes(SceneList& scenes) {
    // The list is read here only to count pages. Each page's function reads it again when drawn,
    // and so sees the skins loaded at that time.
    const size_t programSkins = ProgramSkins().size();
    for (size_t first = 0, page = 1; first < programSkins; first += kPerPage, ++page) {
        // first is captured by value, so each page draws its own slice of up to kPerPage skins
        // starting at that index.
        scenes.AddPicture("art", "skins" + std::to_string(page), [first](int scale) {
            return arttest::DrawSkinSheet(ProgramSkins(), first, kPerPage, scale);
        });
    }
    scenes.AddPicture("art", "system", [](int scale) {
        // The pool exists only while this one sheet is drawn. It is popped when the function
        // returns.
        const SystemPictures pictures;
        return arttest::DrawSkinSheet(pictures.Skins(), 0, pictures.Skins().size(), scale);
    });
}

}  // namespace uigallery
