#pragma once

// Translation of the program's Chinese source texts. A translator holds one
// language pack:
//
//   <language name="en" guid="{...}">
//     <fonts> <font name="微软雅黑" face="WenQuanYi Micro Hei"/> </fonts>
//     <context name="text">
//       <message> <source>确定</source> <translation>OK</translation> </message>
//     </context>
//   </language>
//
// (source and translation may also be attributes of "message"). The manager
// holds the installed packs and answers from the most recently installed
// one that knows the text in that context; unknown texts come back as they
// were written. Layout texts use their host's context, code texts "text".

#include <optional>
#include <string>

#include "kit/core/obj_ref.h"
#include "kit/core/winshim.h"
#include "kit/res/xml.h"

namespace kit {

class ITranslator : public IObjRef {
public:
    // Reads a "language" element; false for anything else. Loading again
    // replaces the content.
    virtual BOOL Load(SXmlNode language) = 0;
    virtual std::wstring GetName() const = 0;
    virtual std::wstring GetGuid() const = 0;
    // Nothing when the pack has no (non-empty) translation in the context.
    virtual std::optional<std::wstring> tr(const std::wstring& source,
                                           const std::wstring& context) const = 0;
    // The face a layout's font name stands for in this language.
    virtual std::optional<std::wstring> GetFontFace(const std::wstring& name) const = 0;
};

class ITranslatorMgr : public IObjRef {
public:
    virtual SAutoRefPtr<ITranslator> CreateTranslator() = 0;
    // False for null and for a pack whose guid is installed already.
    virtual BOOL InstallTranslator(ITranslator* translator) = 0;
    virtual BOOL UninstallTranslator(const std::wstring& guid) = 0;
    virtual void SetLanguage(const std::wstring& name) = 0;
    virtual std::wstring GetLanguage() const = 0;
    virtual std::wstring tr(const std::wstring& source, const std::wstring& context) const = 0;
    virtual std::optional<std::wstring> GetFontFace(const std::wstring& name) const = 0;
};

// The kit's translator manager (one reference, owned by the caller).
SAutoRefPtr<ITranslatorMgr> CreateTranslatorMgr();

}  // namespace kit
