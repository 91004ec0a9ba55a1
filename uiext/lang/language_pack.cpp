/*
 * Loads translation packs, which are XML resources, and installs their "language" element into a
 * translator manager. LoadLanguagePack builds a "type:name" path for each pack and reads it
 * through the application. It installs the first pack as the current language. While the global
 * pack is read and installed, it adds a provider over the executable's own resources and removes
 * it afterwards. InstallLanguagePack and LoadXmlFrom need no application.
 */
#include "uiext/lang/language_pack.h"

#include <cstdint>
#include <vector>

#include "kit/app/application.h"

namespace ShareCode {

namespace {

bool LoadThroughApp(const kit::SApplication& app, const std::wstring& name,
                    const std::wstring& type, kit::SXmlDoc& doc) {
    // A name or type holding ":" would address another resource.
    if (name.find(L':') != std::wstring::npos || type.find(L':') != std::wstring::npos) {
        return false;
    }
    // An empty name or type fails without asking the application; for example, name "main" and
    // type "lang" become "lang:main".
    return !name.empty() && !type.empty() && app.LoadXml(doc, type + L":" + name);
}

}  // namespace

bool InstallLanguagePack(kit::ITranslatorMgr& manager, const kit::SXmlDoc& pack, bool makeCurrent) {
    const kit::SXmlNode language = pack.Root().Child(L"language");
    if (!language) return false;
    kit::SAutoRefPtr<kit::ITranslator> translator = manager.CreateTranslator();
    // A manager that creates no translator, or a language element the translator rejects, installs
    // nothing.
    if (!translator || !translator->Load(language)) return false;
    // The translator's name goes to the manager before the translator is installed.
    if (makeCurrent) manager.SetLanguage(translator->GetName());
    return manager.InstallTranslator(translator.get()) != kit::FALSE;
}

bool LoadXmlFrom(const kit::IResProvider& provider, const std::wstring& type,
                 const std::wstring& name, kit::SXmlDoc& doc) {
    std::vector<std::uint8_t> bytes;
    // The document is only filled when the provider produced the raw bytes.
    return provider.GetRawBuffer(type.c_str(), name.c_str(), bytes) &&
           doc.LoadBuffer(bytes.data(), bytes.size());
}

kit::SAutoRefPtr<kit::IResProvider> CreateExeResProvider() {
    const kit::SApplication* app = kit::SApplication::getSingletonPtr();
    if (!app || !app->GetInstance()) return {};
    kit::SAutoRefPtr<kit::IResProvider> provider = kit::CreateResProvider(kit::RES_PE);
    // The instance handle travels as the provider's first init argument; a failed init yields a
    // null pointer, like a missing application.
    if (!provider || !provider->Init(reinterpret_cast<kit::WPARAM>(app->GetInstance()), 0)) {
        return {};
    }
    return provider;
}

bool LoadLanguagePack(const std::wstring& name, const std::wstring& type,
                      const std::wstring& globalName, const std::wstring& globalType) {
    kit::SApplication* app = kit::SApplication::getSingletonPtr();
    if (!app || !app->GetTranslator()) return false;
    kit::ITranslatorMgr& manager = *app->GetTranslator();

    kit::SXmlDoc pack;
    // Each pack's result is kept apart, so a failed first pack still lets the global pack load
    // below.
    const bool first =
        LoadThroughApp(*app, name, type, pack) && InstallLanguagePack(manager, pack, true);

    // The global pack is read with the program's own resources in reach,
    // whatever providers the application holds.
    const kit::SAutoRefPtr<kit::IResProvider> exe = CreateExeResProvider();
    if (exe) app->AddResProvider(exe.get(), nullptr);
    kit::SXmlDoc globalPack;
    const bool second = LoadThroughApp(*app, globalName, globalType, globalPack) &&
                        InstallLanguagePack(manager, globalPack, false);
    // The provider is removed after the global pack, so later loads see only the application's own
    // providers.
    if (exe) app->RemoveResProvider(exe.get());
    return first && second;
}

}  // namespace ShareCode
