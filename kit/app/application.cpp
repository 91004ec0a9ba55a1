/*
 * The process's one SApplication keeps itself in a file-level pointer from construction to
 * destruction, and the free functions at the end reach the current UI definition through that
 * pointer. Construction marks the calling thread as the UI thread before the registrar adds the
 * kit's classes. Resource lookups go from LoadXml through GetRawBuffer and ParseResName to
 * GetMatchResProvider, which asks the providers from the most recently added back. Adding a
 * provider with a UI-definition name can replace the current definition, but only when that
 * definition loads.
 */
#include "kit/app/application.h"

#include <algorithm>
#include <cassert>

#include "kit/app/tooltip.h"
#include "kit/core/attr_parsers.h"
#include "kit/core/ui_thread.h"
#include "kit/msg/native_window.h"
#include "kit/res/res_name.h"
#include "kit/wnd/swindow.h"

namespace kit {

namespace {

// Null while no application exists; the constructor sets it and the destructor clears it.
SApplication* g_application = nullptr;

}  // namespace

SApplication::SApplication(IRenderFactory* renderFactory, HINSTANCE instance, LPCWSTR hostClassName,
                           const SObjectDefaultRegister& registrar, BOOL imeSupport)
    : m_renderFactory(renderFactory),
      m_instance(instance),
      m_hostClassName(hostClassName ? hostClassName : L""),
      m_imeSupport(imeSupport),
      m_uiDef(SAutoRefPtr<SUiDefInfo>::Adopt(new SUiDefInfo())),
      m_msgLoop(std::make_unique<SMessageLoop>()) {
    assert(!g_application && "one application at a time");
    // The thread is marked and the pointer set before RegisterAll, so the UI-thread assertion in
    // RegisterObjectFactory holds during registration and registrars can already reach the
    // singleton.
    MarkUiThread();
    g_application = this;
    registrar.RegisterAll(*this);
}

SApplication::~SApplication() {
    // Cleared only if it still names this object, so destroying some other instance leaves the
    // current one reachable.
    if (g_application == this) g_application = nullptr;
}

SApplication& SApplication::getSingleton() {
    assert(g_application);
    return *g_application;
}

SApplication* SApplication::getSingletonPtr() {
    return g_application;
}

bool SApplication::RegisterObjectFactory(const SObjectFactory& factory) {
    KIT_ASSERT_UI_THREAD();
    return m_factories.RegisterFactory(factory);
}

bool SApplication::UnregisterObjectFactory(const SObjectInfo& info) {
    return m_factories.UnregisterFactory(info);
}

void SApplication::SetToolTipFactory(IToolTipFactory* factory) {
    kit::SetToolTipFactory(factory);
}

IToolTipFactory* SApplication::GetToolTipFactory() const {
    return kit::GetToolTipFactory();
}

SAutoRefPtr<SWindow> SApplication::CreateWindowByName(const std::wstring& className) const {
    SAutoRefPtr<SObject> object = m_factories.CreateObject({className, Window});
    // The static_cast relies on every factory registered under the Window kind producing an
    // SWindow; an unknown name gives a null object and so a null result.
    return SAutoRefPtr<SWindow>(static_cast<SWindow*>(object.get()));
}

SAutoRefPtr<SObject> SApplication::CreateSkinByName(const std::wstring& className) const {
    return m_factories.CreateObject({className, Skin});
}

void SApplication::AddResProvider(IResProvider* provider, LPCWSTR uidef) {
    KIT_ASSERT_UI_THREAD();
    if (!provider) return;
    // Appended at the back, which makes this provider the first one asked, because lookups run in
    // reverse.
    m_providers.emplace_back(provider);
    if (uidef && *uidef) {
        auto def = SAutoRefPtr<SUiDefInfo>::Adopt(new SUiDefInfo());
        // The definition is read after the provider is added, so it may come from this provider;
        // on failure the current definition stays and the provider remains registered.
        if (def->Init(*this, uidef)) {
            SetUiDef(def);
        }
    }
}

bool SApplication::RemoveResProvider(IResProvider* provider) {
    KIT_ASSERT_UI_THREAD();
    // Matched by pointer identity; only the first match is removed, and false means the provider
    // was not registered.
    const auto found = std::find_if(m_providers.begin(), m_providers.end(),
                                    [provider](const auto& p) { return p.get() == provider; });
    if (found == m_providers.end()) return false;
    m_providers.erase(found);
    return true;
}

IResProvider* SApplication::GetMatchResProvider(const std::wstring& type,
                                                const std::wstring& name) const {
    // Last added wins: if providers A and then B both hold a resource named main, B's copy is
    // returned.
    for (auto it = m_providers.rbegin(); it != m_providers.rend(); ++it) {
        if ((*it)->HasResource(type.c_str(), name.c_str())) return it->get();
    }
    return nullptr;
}

bool SApplication::GetRawBuffer(const std::wstring& resName, std::vector<std::uint8_t>& out) const {
    const auto name = ParseResName(resName);
    // A name that does not parse, or one that no provider holds, gives false and leaves out
    // untouched by any provider.
    if (!name) return false;
    IResProvider* provider = GetMatchResProvider(name->type, name->name);
    return provider && provider->GetRawBuffer(name->type.c_str(), name->name.c_str(), out);
}

bool SApplication::LoadXml(SXmlDoc& doc, const std::wstring& resName) const {
    std::vector<std::uint8_t> bytes;
    // The XML is parsed only when the raw bytes were found; either failure gives false.
    return GetRawBuffer(resName, bytes) && doc.LoadBuffer(bytes.data(), bytes.size());
}

void SApplication::InitXmlNamedID(const SNamedID* names, int count, BOOL sorted) {
    m_namedIds.Init(names, count, sorted != FALSE);
}

int SApplication::Str2ID(const std::wstring& name) const {
    // An unknown name gives 0.
    return m_namedIds.IdOf(name).value_or(0);
}

std::wstring SApplication::ID2Str(int id) const {
    return m_namedIds.NameOf(id);
}

void SApplication::SetUiDef(SUiDefInfo* uiDef) {
    // A null argument is ignored, which keeps the dereference in GetUiDef valid.
    if (uiDef) m_uiDef = uiDef;
}

std::wstring SApplication::tr(const std::wstring& source, const std::wstring& context) const {
    return m_translator ? m_translator->tr(source, context) : source;
}

int SApplication::Run(HWND mainWnd) {
    KIT_ASSERT_UI_THREAD();
    // A null mainWnd is allowed; a handle that is given but no longer a window returns -1 without
    // entering the loop.
    if (mainWnd && !IsWindow(mainWnd)) return -1;
    return m_msgLoop->Run();
}

std::wstring ResolveStringRef(const std::wstring& value) {
    static constexpr std::wstring_view kPrefix = L"@string/";
    const SApplication* app = SApplication::getSingletonPtr();
    // The text is returned unchanged when no application exists or the prefix is missing; for
    // example "@string/title" looks up "title" and gives back "@string/title" itself if there is
    // no entry.
    if (!app || value.compare(0, kPrefix.size(), kPrefix) != 0) return value;
    return app->GetUiDef()
        .GetString(std::wstring_view(value).substr(kPrefix.size()))
        .value_or(value);
}

std::optional<COLORREF> ResolveColorRef(const std::wstring& value) {
    static constexpr std::wstring_view kPrefix = L"@color/";
    // The prefix is tested before the application, so "@color/x" with no application gives nothing
    // rather than falling through to ParseColor, while text without the prefix is parsed even when
    // no application exists.
    if (value.compare(0, kPrefix.size(), kPrefix) == 0) {
        const SApplication* app = SApplication::getSingletonPtr();
        if (!app) return std::nullopt;
        return app->GetUiDef().GetColor(std::wstring_view(value).substr(kPrefix.size()));
    }
    return attr::ParseColor(value);
}

}  // namespace kit
