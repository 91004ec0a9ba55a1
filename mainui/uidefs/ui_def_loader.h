#pragma once

// The global UI definitions: skins, style classes, colours and theme
// classes shared by every window, added to the kit's current UI definition
// at start-up from the "UIDEFGLOBAL" resources. Each set is loaded through a
// resource provider of its own, which the loader removes from the
// application again when it goes. What a loader added to the UI definition
// stays there until the application object goes.
//
//   GlobalUiDefs defs;
//   LoadGlobalUiDefs(defs, instance, L"default");
//   ...
//   UnloadGlobalUiDefs(defs);
//
// UI thread only; an application object must exist while loaders live.

#include <memory>
#include <string>

#include "kit/core/obj_ref.h"
#include "kit/res/res_provider.h"

enum UiDefType : int {
    UIDEF_STYLE = 0,
    UIDEF_THEME_STYLE = 1,
    UIDEF_SKIN = 2,
    UIDEF_COLOR = 3,
    UIDEF_STRING = 4,
};

class UiDefLoader {
public:
    explicit UiDefLoader(UiDefType type) : m_type(type) {}
    // Removes the provider from the application and releases it.
    ~UiDefLoader();
    UiDefLoader(const UiDefLoader&) = delete;
    UiDefLoader& operator=(const UiDefLoader&) = delete;

    // Loads the definition "TYPE:name" into the current UI definition: 1 when
    // it was loaded, 0 for a malformed name, a missing or invalid document,
    // or a document without the element this loader's type takes.
    int Load(kit::HINSTANCE instance, const std::wstring& resName, kit::BUILTIN_RESTYPE kind);
    // Creates the provider on first use (and adds it to the application),
    // then initialises it with the instance; the initialisation's result.
    kit::BOOL OpenProvider(kit::BUILTIN_RESTYPE kind, kit::HINSTANCE instance);

    UiDefType Type() const { return m_type; }
    kit::IResProvider* Provider() const { return m_provider.get(); }

private:
    UiDefType m_type;
    kit::SAutoRefPtr<kit::IResProvider> m_provider;
};

std::shared_ptr<UiDefLoader> MakeUiDefLoader(UiDefType type);

// The loaders of the global sets. The fourth slot is never filled. Members
// go from the last to the first.
struct GlobalUiDefs {
    std::shared_ptr<UiDefLoader> skin;
    std::shared_ptr<UiDefLoader> style;
    std::shared_ptr<UiDefLoader> themeStyle;
    std::shared_ptr<UiDefLoader> unused;
    std::shared_ptr<UiDefLoader> color;
};

// Loads the four "UIDEFGLOBAL" sets (skins, styles, colours, theme classes)
// from the instance. A set that is missing or malformed is left out. The
// theme name is not used: the kit loads the current theme's classes.
void LoadGlobalUiDefs(GlobalUiDefs& defs, kit::HINSTANCE instance, const std::wstring& themeName);
// Empties every slot; the last owner's release removes the loader's provider.
void UnloadGlobalUiDefs(GlobalUiDefs& defs);
