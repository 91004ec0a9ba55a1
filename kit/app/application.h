#pragma once

// The application object: one per process, created by start-up on the UI
// thread. It owns the object factories, the resource providers, the
// named-ID table, the current UI definition and the application's message
// loop, and answers translations through the installed translator.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/app/object_factory.h"
#include "kit/app/translator.h"
#include "kit/app/ui_def.h"
#include "kit/core/color.h"
#include "kit/msg/message_loop.h"
#include "kit/res/embedded_files.h"
#include "kit/res/named_id.h"
#include "kit/res/res_provider.h"
#include "kit/res/xml.h"

namespace kit {

class IRenderFactory;
class IToolTipFactory;
class SApplication;
class SWindow;

// Registers the kit's own classes (windows and skins) with a new application. The program may
// derive from it to register more or fewer. Defined in kit/registry/, which sits above every
// control and skin folder.
class SObjectDefaultRegister {
public:
    virtual ~SObjectDefaultRegister() = default;
    virtual void RegisterAll(SApplication& app) const;
};

class SApplication {
public:
    // `hostClassName` is the class name of every host window (found again by
    // FindWindow). The kit's classes are registered through `registrar`.
    SApplication(IRenderFactory* renderFactory, HINSTANCE instance,
                 LPCWSTR hostClassName = L"SOUIHOST",
                 const SObjectDefaultRegister& registrar = SObjectDefaultRegister(),
                 BOOL imeSupport = FALSE);
    virtual ~SApplication();
    SApplication(const SApplication&) = delete;
    SApplication& operator=(const SApplication&) = delete;

    static SApplication& getSingleton();
    static SApplication* getSingletonPtr();

    HINSTANCE GetInstance() const { return m_instance; }
    const std::wstring& GetHostClassName() const { return m_hostClassName; }
    IRenderFactory* GetRenderFactory() const { return m_renderFactory; }
    BOOL IsImeSupported() const { return m_imeSupport; }

    // Factories; the first registration of a name wins.
    template <typename T>
    bool RegisterWindowClass() {
        return RegisterObjectFactory(TplSObjectFactory<T>());
    }
    template <typename T>
    bool RegisterSkinClass() {
        return RegisterObjectFactory(TplSObjectFactory<T>());
    }
    bool RegisterObjectFactory(const SObjectFactory& factory);
    bool UnregisterObjectFactory(const SObjectInfo& info);
    const SObjectFactoryMgr& GetFactories() const { return m_factories; }
    // A new window of the XML class (one reference, owned by the result);
    // null for an unknown name.
    SAutoRefPtr<SWindow> CreateWindowByName(const std::wstring& className) const;
    SAutoRefPtr<SObject> CreateSkinByName(const std::wstring& className) const;

    // Resource providers, searched last added first. With `uidef` (a
    // "TYPE:name" of a UI definition) the definition becomes the current
    // one when it loads.
    void AddResProvider(IResProvider* provider, LPCWSTR uidef = L"uidef:xml_init");
    bool RemoveResProvider(IResProvider* provider);
    size_t GetResProviderCount() const { return m_providers.size(); }
    IResProvider* GetMatchResProvider(const std::wstring& type, const std::wstring& name) const;
    bool GetRawBuffer(const std::wstring& resName, std::vector<std::uint8_t>& out) const;
    // "TYPE:name" ("name" alone is a layout). False when the resource is
    // missing, the name malformed or the XML invalid.
    bool LoadXml(SXmlDoc& doc, const std::wstring& resName) const;

    // The named-ID table.
    void InitXmlNamedID(const SNamedID* names, int count, BOOL sorted);
    // 0 when the name is not in the table.
    int Str2ID(const std::wstring& name) const;
    std::wstring ID2Str(int id) const;
    const SNamedIdTable& GetNamedIdTable() const { return m_namedIds; }

    // The current UI definition (never null).
    SUiDefInfo& GetUiDef() const { return *m_uiDef; }
    void SetUiDef(SUiDefInfo* uiDef);

    // The translator manager (held by the application); null removes it.
    void SetTranslator(ITranslatorMgr* translator) { m_translator = translator; }
    ITranslatorMgr* GetTranslator() const { return m_translator; }
    // The source itself while no manager is installed.
    std::wstring tr(const std::wstring& source, const std::wstring& context) const;

    // The factory every host asks for its tooltip (null: no tooltips); the
    // same as kit::SetToolTipFactory.
    void SetToolTipFactory(IToolTipFactory* factory);
    IToolTipFactory* GetToolTipFactory() const;

    SMessageLoop* GetMsgLoop() { return m_msgLoop.get(); }
    // Runs the application's loop; its quit code is the result. -1 for a
    // main window that is given but not alive.
    int Run(HWND mainWnd);

private:
    IRenderFactory* m_renderFactory;
    HINSTANCE m_instance;
    std::wstring m_hostClassName;
    BOOL m_imeSupport;
    SObjectFactoryMgr m_factories;
    std::vector<SAutoRefPtr<IResProvider>> m_providers;
    SNamedIdTable m_namedIds;
    SAutoRefPtr<SUiDefInfo> m_uiDef;
    SAutoRefPtr<ITranslatorMgr> m_translator;
    std::unique_ptr<SMessageLoop> m_msgLoop;
};

// "@string/name" from the current UI definition (the text as written when
// the entry is missing); any other text as it is.
std::wstring ResolveStringRef(const std::wstring& value);
// "@color/name" from the current UI definition, or a colour in the kit's
// text forms; nothing when neither.
std::optional<COLORREF> ResolveColorRef(const std::wstring& value);

}  // namespace kit
