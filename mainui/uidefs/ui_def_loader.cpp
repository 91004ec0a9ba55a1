/*
 * Loads UI definition documents named "TYPE:name" from resources and passes the element that
 * matches the loader's type (style, themeStyle, skin, color or string) to the application's UI
 * definition or theme. Each loader holds at most one resource provider. The provider is created
 * and added to the application on the first OpenProvider call, and the destructor removes it.
 * LoadGlobalUiDefs creates four loaders and loads the UIDEFGLOBAL sets through them.
 * UnloadGlobalUiDefs drops the slots' ownership.
 */
#include "mainui/uidefs/ui_def_loader.h"

#include <algorithm>

#include "kit/app/application.h"
#include "kit/app/theme_style.h"
#include "kit/res/xml.h"
#include "mainui/uidefs/ui_tables.h"

namespace {

// The element of the definition document each loader type hands on.
const wchar_t* ElementOf(UiDefType type) {
    // Every enumerator has a case; a value outside the enum falls through to null.
    switch (type) {
        case UIDEF_STYLE:
            return L"style";
        case UIDEF_THEME_STYLE:
            return L"themeStyle";
        case UIDEF_SKIN:
            return L"skin";
        case UIDEF_COLOR:
            return L"color";
        case UIDEF_STRING:
            return L"string";
    }
    return nullptr;
}

// "TYPE:name" with exactly one colon and both parts present.
bool IsTypedName(const std::wstring& resName) {
    // Examples: "SKIN:main" passes (colon at 4, not first, not last, only one). ":main", "SKIN:"
    // and "A:B:C" are refused.
    const size_t colon = resName.find(L':');
    return colon != std::wstring::npos && colon > 0 && colon + 1 < resName.size() &&
           std::count(resName.begin(), resName.end(), L':') == 1;
}

}  // namespace

UiDefLoader::~UiDefLoader() {
    // A loader that never created a provider has nothing to remove; the smart pointer releases the
    // provider after this body.
    if (!m_provider) return;
    if (kit::SApplication* app = kit::SApplication::getSingletonPtr()) {
        app->RemoveResProvider(m_provider.get());
    }
}

kit::BOOL UiDefLoader::OpenProvider(kit::BUILTIN_RESTYPE kind, kit::HINSTANCE instance) {
    kit::SApplication* app = kit::SApplication::getSingletonPtr();
    if (!app) return kit::FALSE;
    // The provider is created and added only once; later calls reuse it and only initialise it
    // again.
    if (!m_provider) {
        m_provider = kit::CreateResProvider(kind);
        if (!m_provider) return kit::FALSE;
        app->AddResProvider(m_provider.get(), nullptr);
    }
    return m_provider->Init(reinterpret_cast<kit::WPARAM>(instance), 0);
}

int UiDefLoader::Load(kit::HINSTANCE instance, const std::wstring& resName,
                      kit::BUILTIN_RESTYPE kind) {
    // The provider is opened before the name is checked, and its result is not checked: loading
    // goes on either way.
    OpenProvider(kind, instance);
    kit::SApplication* app = kit::SApplication::getSingletonPtr();
    if (!app || !IsTypedName(resName)) return 0;
    kit::SXmlDoc doc;
    if (!app->LoadXml(doc, resName)) return 0;
    // For example, a skin loader takes the <skin> child of the document's root.
    const kit::SXmlNode element = doc.Root().Child(ElementOf(m_type));
    if (!element) return 0;
    kit::SUiDefInfo& uiDef = app->GetUiDef();
    switch (m_type) {
        case UIDEF_STYLE:
            uiDef.AddStyles(element);
            break;
        case UIDEF_THEME_STYLE:
            // Theme classes go to the kit's theme, not to the UI definition object.
            kit::ApplyThemeStyle(element, nullptr);
            break;
        case UIDEF_SKIN:
            uiDef.AddSkins(element);
            break;
        case UIDEF_COLOR:
            uiDef.AddColors(element);
            break;
        case UIDEF_STRING:
            uiDef.AddStrings(element);
            break;
    }
    // 1 once the element has been passed on, whatever the Add call did with it.
    return 1;
}

std::shared_ptr<UiDefLoader> MakeUiDefLoader(UiDefType type) {
    return std::make_shared<UiDefLoader>(type);
}

void LoadGlobalUiDefs(GlobalUiDefs& defs, kit::HINSTANCE instance, const std::wstring&) {
    defs.skin = MakeUiDefLoader(UIDEF_SKIN);
    defs.style = MakeUiDefLoader(UIDEF_STYLE);
    defs.color = MakeUiDefLoader(UIDEF_COLOR);
    defs.themeStyle = MakeUiDefLoader(UIDEF_THEME_STYLE);
    const UiResTable& res = UiRes();
    // Each loader opens its own provider over the same instance. A set that fails to load still
    // keeps its loader, and that loader's provider, in its slot until unload.
    defs.skin->Load(instance, res.UIDEFGLOBAL.global_skin, kit::RES_PE);
    defs.style->Load(instance, res.UIDEFGLOBAL.global_style, kit::RES_PE);
    defs.color->Load(instance, res.UIDEFGLOBAL.global_color, kit::RES_PE);
    defs.themeStyle->Load(instance, res.UIDEFGLOBAL.global_theme_style, kit::RES_PE);
}

void UnloadGlobalUiDefs(GlobalUiDefs& defs) {
    // Reset only drops this slot's owner; the loader and its provider go when the last shared
    // owner does.
    defs.skin.reset();
    defs.style.reset();
    defs.unused.reset();
    defs.color.reset();
    defs.themeStyle.reset();
}
