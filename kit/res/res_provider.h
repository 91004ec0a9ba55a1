#pragma once

// Resource providers: where the kit finds layouts, images, language packs
// and definitions by type and name (both matched without regard to case).
// A provider reads an index, "uires.idx", from its file set:
//
//   <resource>
//     <LAYOUT> <file name="XML_MAINWND" path="layout/main.xml"/> </LAYOUT>
//     <PNG> <file name="FLOW_BG" path="image/flow_bg.png"/> </PNG>
//   </resource>
//
// The executable kind reads the files embedded into the program (its
// instance); the folder kind reads a folder on disk with the same layout.

#include <cstdint>
#include <string>
#include <vector>

#include "kit/core/obj_ref.h"
#include "kit/core/winshim.h"
#include "kit/res/embedded_files.h"

namespace kit {

enum BUILTIN_RESTYPE { RES_PE = 0, RES_FILE = 1 };

inline constexpr std::string_view kResIndexName = "uires.idx";

class IResProvider : public IObjRef {
public:
    // RES_PE: wParam is the HINSTANCE; RES_FILE: wParam is the folder as a
    // const wchar_t*. Reads the index; false when it is missing or invalid.
    // A second Init reads the index again.
    virtual BOOL Init(WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL HasResource(LPCWSTR type, LPCWSTR name) const = 0;
    // The bytes of the resource; false when it is not there or unreadable.
    virtual BOOL GetRawBuffer(LPCWSTR type, LPCWSTR name, std::vector<std::uint8_t>& out) const = 0;
    // Every "TYPE:name" of the index, in index order.
    virtual std::vector<std::wstring> GetResourceNames() const = 0;
};

// A new provider of the kind (one reference, owned by the caller).
SAutoRefPtr<IResProvider> CreateResProvider(BUILTIN_RESTYPE kind);

}  // namespace kit
