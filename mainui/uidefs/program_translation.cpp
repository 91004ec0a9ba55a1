/*
 * Creates a translator manager and fills it with the English language packs. When the application
 * singleton was made from the same resource module, the manager becomes the application's
 * translator and ShareCode::LoadLanguagePack loads the packs. Otherwise both packs are read
 * straight from the module. Either way, a hook holding its own reference routes Tr() to the
 * manager.
 */
#include "mainui/uidefs/program_translation.h"

#include "app/lang/tr.h"
#include "kit/app/application.h"
#include "uiext/lang/language_pack.h"

namespace {

constexpr wchar_t kPackName[] = L"en";
constexpr wchar_t kPackType[] = L"lang";
constexpr wchar_t kGlobalPackType[] = L"LANGGLOBAL";

// Without an application: the packs straight from the resources.
bool LoadPacks(kit::ITranslatorMgr& manager, kit::HINSTANCE resources) {
    kit::SAutoRefPtr<kit::IResProvider> provider = kit::CreateResProvider(kit::RES_PE);
    if (!provider || !provider->Init(reinterpret_cast<kit::WPARAM>(resources), 0)) return false;
    kit::SXmlDoc pack;
    // The global pack is attempted even when the first fails; the result is true only when both
    // load and install.
    const bool first = ShareCode::LoadXmlFrom(*provider, kPackType, kPackName, pack) &&
                       ShareCode::InstallLanguagePack(manager, pack, true);
    kit::SXmlDoc globalPack;
    const bool second = ShareCode::LoadXmlFrom(*provider, kGlobalPackType, kPackName, globalPack) &&
                        ShareCode::InstallLanguagePack(manager, globalPack, false);
    return first && second;
}

}  // namespace

ProgramTranslation::ProgramTranslation(kit::HINSTANCE resources)
    : m_manager(kit::CreateTranslatorMgr()) {
    if (kit::SApplication* app = kit::SApplication::getSingletonPtr();
        app && app->GetInstance() == resources) {
        app->SetTranslator(m_manager.get());
        m_gaveToApp = true;
        m_loaded = ShareCode::LoadLanguagePack(kPackName, kPackType, kPackName, kGlobalPackType);
    } else {
        m_loaded = LoadPacks(*m_manager, resources);
    }
    // The hook keeps its own reference: a worker still translating while the
    // object goes keeps a live manager.
    SetTranslateHook([manager = m_manager](const std::wstring& text, const std::wstring& context) {
        return manager->tr(text, context);
    });
}

ProgramTranslation::~ProgramTranslation() {
    // The hook goes first, so Tr() stops reaching this manager before the application lets go of
    // it.
    SetTranslateHook({});
    kit::SApplication* app = kit::SApplication::getSingletonPtr();
    // A translator set on the application since then is left in place.
    if (m_gaveToApp && app && app->GetTranslator() == m_manager.get()) {
        app->SetTranslator(nullptr);
    }
}
