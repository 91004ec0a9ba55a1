#pragma once

// Language packs: the program's translation tables, installed into the
// kit's translator manager so that the Chinese source texts of the layouts
// and the code show in the pack's language. A pack is an XML resource with a
// "language" root (see kit/app/translator.h).
//
// LoadLanguagePack works on the application's translator manager, which must
// be installed first; InstallLanguagePack works on any manager, with or
// without an application (tools without windows translate too).
// The theme name is the kit's (kit::GetThemeName, kit::SetThemeName).
// UI thread only, like the application.

#include <string>

#include "kit/app/translator.h"
#include "kit/res/res_provider.h"
#include "kit/res/xml.h"

namespace ShareCode {

// Loads the pack (name, type) and then the global pack (globalName,
// globalType) through the application and installs both into its
// translator manager; the first pack's language becomes the current one.
// True when both loaded; a missing first pack does not stop the second.
// False without an application or translator manager.
bool LoadLanguagePack(const std::wstring& name, const std::wstring& type,
                      const std::wstring& globalName, const std::wstring& globalType);

// A provider of the executable kind over the program's own resources (the
// application's instance), initialised; null without an application or when
// the resources have no index. The caller holds the reference.
kit::SAutoRefPtr<kit::IResProvider> CreateExeResProvider();

// Installs the "language" element of `pack` as a new translator of
// `manager`; with `makeCurrent`, its language becomes the manager's. False
// for a document without a "language" root or a pack installed already.
bool InstallLanguagePack(kit::ITranslatorMgr& manager, const kit::SXmlDoc& pack, bool makeCurrent);

// Reads the XML resource "type:name" from `provider`; false when it is
// missing or not XML.
bool LoadXmlFrom(const kit::IResProvider& provider, const std::wstring& type,
                 const std::wstring& name, kit::SXmlDoc& doc);

}  // namespace ShareCode
