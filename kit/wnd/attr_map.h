/*
 * Macros that write a class's SetAttribute override as one if/else-if chain. SOUI_ATTRS_BEGIN
 * opens the function and a dummy `if (false)` so that every entry can start with `else if`. Each
 * entry compares the name with attr::NameEquals, parses the value, assigns the member and sets hr.
 * SOUI_ATTRS_END or SOUI_ATTRS_BREAK closes the chain and the function and passes matched names on
 * to AfterAttribute with hr, so the macros must appear in that order inside the class body.
 */
#pragma once

// Attribute maps: SetAttribute of a kit class, one entry per attribute. An
// entry that takes the value answers S_OK when `repaint` is set (the
// after-attribute step then redraws or lays out) and S_FALSE otherwise; a
// value it cannot take answers E_INVALIDARG and leaves the member as it was.
// Names the map does not know go to the base class.
//
//   SOUI_ATTRS_BEGIN()
//       ATTR_INT(L"iconSize", m_iconSize, TRUE)
//       ATTR_ENUM_BEGIN(L"imageType", ImageType, TRUE)
//           ATTR_ENUM_VALUE(L"icon", ImageType::Icon)
//       ATTR_ENUM_END(m_imageType)
//   SOUI_ATTRS_END()

#include <optional>
#include <string>

#include "kit/app/application.h"
#include "kit/core/attr_parsers.h"
#include "kit/core/layout_size.h"

// hr starts as E_FAIL and only a matching entry changes it; bLoading is voided for maps whose
// entries never read it.
#define SOUI_ATTRS_BEGIN()                                                                       \
public:                                                                                          \
    ::kit::HRESULT SetAttribute(const std::wstring& strAttribName, const std::wstring& strValue, \
                                ::kit::BOOL bLoading) override {                                 \
        ::kit::HRESULT hr = ::kit::E_FAIL;                                                       \
        (void)bLoading;                                                                          \
        if (false) {                                                                             \
        }

// Unknown names return the base class's answer directly and skip this class's AfterAttribute, so
// the class must name its base KitBaseClass. The last brace closes the function that BEGIN opened.
#define SOUI_ATTRS_END()                                                      \
    else {                                                                    \
        return KitBaseClass::SetAttribute(strAttribName, strValue, bLoading); \
    }                                                                         \
    return this->AfterAttribute(strAttribName, strValue, bLoading, hr);       \
    }

// Ends a map whose unknown names go nowhere (answer E_FAIL).
#define SOUI_ATTRS_BREAK()                                              \
    else {                                                              \
        return ::kit::E_FAIL;                                           \
    }                                                                   \
    return this->AfterAttribute(strAttribName, strValue, bLoading, hr); \
    }

#define KIT_ATTR_ANSWER(repaint) ((repaint) ? ::kit::S_OK : ::kit::S_FALSE)

// The parser runs once and must yield something testable and dereferenceable, such as
// std::optional; on failure var is left untouched.
#define KIT_ATTR_PARSED(name, var, repaint, parsed)          \
    else if (::kit::attr::NameEquals(strAttribName, name)) { \
        const auto kitParsed = (parsed);                     \
        if (kitParsed) {                                     \
            var = *kitParsed;                                \
            hr = KIT_ATTR_ANSWER(repaint);                   \
        } else {                                             \
            hr = ::kit::E_INVALIDARG;                        \
        }                                                    \
    }

// HRESULT func(const std::wstring& value, BOOL loading)
#define ATTR_CUSTOM(name, func)                              \
    else if (::kit::attr::NameEquals(strAttribName, name)) { \
        hr = func(strValue, bLoading);                       \
    }

#define ATTR_INT(name, var, repaint) \
    KIT_ATTR_PARSED(name, var, repaint, ::kit::attr::ParseInt(strValue))
// The value is parsed as a signed int, then converted to unsigned and to var's type, so "-1" into
// a UINT stores 0xFFFFFFFF rather than failing.
#define ATTR_UINT(name, var, repaint)                                            \
    else if (::kit::attr::NameEquals(strAttribName, name)) {                     \
        const auto kitParsed = ::kit::attr::ParseInt(strValue);                  \
        if (kitParsed) {                                                         \
            var = static_cast<decltype(var)>(static_cast<unsigned>(*kitParsed)); \
            hr = KIT_ATTR_ANSWER(repaint);                                       \
        } else {                                                                 \
            hr = ::kit::E_INVALIDARG;                                            \
        }                                                                        \
    }
#define ATTR_FLOAT(name, var, repaint) \
    KIT_ATTR_PARSED(name, var, repaint, ::kit::attr::ParseFloat(strValue))
// ParseBool answers for any value, so this entry never returns E_INVALIDARG.
#define ATTR_BOOL(name, var, repaint)                        \
    else if (::kit::attr::NameEquals(strAttribName, name)) { \
        var = ::kit::attr::ParseBool(strValue);              \
        hr = KIT_ATTR_ANSWER(repaint);                       \
    }
// Any string is accepted after ResolveStringRef; there is no failing case.
#define ATTR_STRINGW(name, var, repaint)                     \
    else if (::kit::attr::NameEquals(strAttribName, name)) { \
        var = ::kit::ResolveStringRef(strValue);             \
        hr = KIT_ATTR_ANSWER(repaint);                       \
    }
// A text shown to the user: "@string/" resolved, then translated.
#define ATTR_I18NSTRT(name, var, repaint)                    \
    else if (::kit::attr::NameEquals(strAttribName, name)) { \
        var = this->TrText(strValue);                        \
        hr = KIT_ATTR_ANSWER(repaint);                       \
    }
// Goes through KIT_ATTR_PARSED, so an unreadable colour answers E_INVALIDARG whenever
// ResolveColorRef gives an empty result.
#define ATTR_COLOR(name, var, repaint) \
    KIT_ATTR_PARSED(name, var, repaint, ::kit::ResolveColorRef(strValue))
#define ATTR_LAYOUTSIZE(name, var, repaint) \
    KIT_ATTR_PARSED(name, var, repaint, ::kit::SLayoutSize::Parse(strValue))
#define ATTR_RECT(name, var, repaint) \
    KIT_ATTR_PARSED(name, var, repaint, ::kit::attr::ParseRect(strValue))
#define ATTR_SIZE(name, var, repaint) \
    KIT_ATTR_PARSED(name, var, repaint, ::kit::attr::ParseSize(strValue))
#define ATTR_POINT(name, var, repaint) \
    KIT_ATTR_PARSED(name, var, repaint, ::kit::attr::ParsePoint(strValue))

// Opens the entry and a static constexpr table that the ATTR_ENUM_VALUE lines fill. KitEnumType
// and kitEnumRepaint carry the type and the repaint flag to ATTR_ENUM_END, so no other entry may
// sit between them.
#define ATTR_ENUM_BEGIN(name, type, repaint)                 \
    else if (::kit::attr::NameEquals(strAttribName, name)) { \
        using KitEnumType = type;                            \
        const bool kitEnumRepaint = (repaint);               \
        static constexpr ::kit::attr::EnumEntry kitEnumTable[] = {
// Stores each enumerator as an int, so the value must be a constant expression.
#define ATTR_ENUM_VALUE(valueName, value) {valueName, static_cast<int>(value)},
// The first `}` and `;` end the table's initializer. ParseEnum's int is cast back to the enum, a
// name missing from the table answers E_INVALIDARG, and the last brace closes the entry.
#define ATTR_ENUM_END(var)                                                 \
    }                                                                      \
    ;                                                                      \
    const auto kitParsed = ::kit::attr::ParseEnum(strValue, kitEnumTable); \
    if (kitParsed) {                                                       \
        var = static_cast<KitEnumType>(*kitParsed);                        \
        hr = KIT_ATTR_ANSWER(kitEnumRepaint);                              \
    } else {                                                               \
        hr = ::kit::E_INVALIDARG;                                          \
    }                                                                      \
    }
