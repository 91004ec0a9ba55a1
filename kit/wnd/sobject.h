#pragma once

// The root of the kit's object model: reference-counted objects with an XML
// class name, a base-class chain for IsClass, and attributes set by name.
//
//   class SStarsRating : public SWindow {
//       SOUI_CLASS_NAME(SWindow, L"starsrating")
//   ...
//
// SetAttribute answers S_OK (accepted; the after-attribute step runs),
// S_FALSE (accepted, nothing more to do), E_INVALIDARG (a value the
// attribute cannot take) or E_FAIL (no such attribute). Names compare without
// regard to case.

#include <string>

#include "kit/core/attr_parsers.h"
#include "kit/core/obj_ref.h"
#include "kit/core/winshim.h"
#include "kit/res/xml.h"

namespace kit {

enum SObjectType { Undef = 0, Window = 1, Skin = 2, Layout = 3, LayoutParam = 4, UserType = 100 };

class SObject : public TObjRefImpl<IObjRef> {
public:
    static LPCWSTR GetClassName() { return L"object"; }
    static int GetClassType() { return Undef; }
    static LPCWSTR BaseClassName() { return nullptr; }

    virtual LPCWSTR GetObjectClass() const { return GetClassName(); }
    virtual int GetObjectType() const { return Undef; }
    // The class's XML name or that of one of its bases.
    virtual BOOL IsClass(LPCWSTR className) const {
        return className && attr::NameEquals(className, GetClassName());
    }

    virtual HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading);
    // Sets every attribute of the element (loading), then OnInitFinished.
    virtual BOOL InitFromXml(SXmlNode node);
    virtual void OnInitFinished(SXmlNode node);
    // Runs after an accepted attribute; returns the attribute's answer.
    virtual HRESULT AfterAttribute(const std::wstring& name, const std::wstring& value,
                                   BOOL loading, HRESULT hr);

    // The translation context of texts set on this object.
    virtual std::wstring GetTrCtx() const { return {}; }
    // "@string/name" resolved, then translated in GetTrCtx().
    std::wstring TrText(const std::wstring& value) const;

    int GetID() const { return m_id; }
    void SetID(int id) { m_id = id; }
    const std::wstring& GetName() const { return m_name; }
    void SetName(const std::wstring& name) { m_name = name; }

protected:
    int m_id = 0;
    std::wstring m_name;
};

}  // namespace kit

// Declares the class's XML name and base class. The base must be a kit class.
#define SOUI_CLASS_NAME_EX(baseCls, className, classType)                                    \
public:                                                                                      \
    using KitBaseClass = baseCls;                                                            \
    static ::kit::LPCWSTR GetClassName() {                                                   \
        return className;                                                                    \
    }                                                                                        \
    static int GetClassType() {                                                              \
        return classType;                                                                    \
    }                                                                                        \
    static ::kit::LPCWSTR BaseClassName() {                                                  \
        return baseCls::GetClassName();                                                      \
    }                                                                                        \
    ::kit::LPCWSTR GetObjectClass() const override {                                         \
        return className;                                                                    \
    }                                                                                        \
    int GetObjectType() const override {                                                     \
        return classType;                                                                    \
    }                                                                                        \
    ::kit::BOOL IsClass(::kit::LPCWSTR name) const override {                                \
        return (name && ::kit::attr::NameEquals(name, className)) || baseCls::IsClass(name); \
    }

#define SOUI_CLASS_NAME(baseCls, className) \
    SOUI_CLASS_NAME_EX(baseCls, className, baseCls::GetClassType())
