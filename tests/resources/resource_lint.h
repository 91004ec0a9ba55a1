#pragma once

// The resource lint: checks the program's resources and the code that names
// them, the way the running program sees them. Each check returns one
// readable line per problem (empty when all is well), so a test shows every
// fault at once and new layouts, definitions and code are covered without
// listing them anywhere.
//
// The application must hold the resources' provider with the UI definition,
// the global definitions and the translator installed (see ProgramLint in
// the test for the set-up).

#include <filesystem>
#include <string>
#include <vector>

#include "kit/app/application.h"
#include "kit/res/embedded_files.h"
#include "kit/wnd/swindow.h"

namespace reslint {

using Problems = std::vector<std::wstring>;

class ResourceLint {
public:
    ResourceLint(const kit::SApplication& app, kit::HINSTANCE resources);

    // The index: known groups, one entry per type and name, a safe path to a
    // file that is there, and content that parses (XML) or decodes by its
    // signature (images).
    Problems CheckIndex() const;
    // References of every layout, menu and definition: style classes, skins,
    // "@color/" and "@string/" values, and "TYPE:name" resources. Skin names
    // are checked once some skin definition is indexed.
    Problems CheckReferences() const;
    // Every widget name of a layout is in the named-ID table.
    Problems CheckWidgetNames() const;
    // Every visible text of every layout and menu translates in the context
    // it is shown in (no CJK glyph left).
    Problems CheckLayoutTexts() const;
    // Code under `roots` (".h"/".cpp"/".inc" files): Tr() texts translate,
    // names looked up with FindChildByName or UiNames() are widgets of some
    // layout, and resources named as "TYPE:name" or through UiRes() are
    // indexed.
    Problems CheckCode(const std::vector<std::filesystem::path>& roots) const;

    bool HasSkinDefinitions() const { return m_hasSkinDefs; }
    // The names of every widget in every layout.
    const std::vector<std::wstring>& WidgetNames() const { return m_widgetNames; }

private:
    struct Doc;
    std::vector<Doc> LoadDocs(bool layoutsOnly) const;

    const kit::SApplication& m_app;
    kit::HINSTANCE m_resources;
    std::vector<std::wstring> m_resourceNames;  // "TYPE:name" of the index
    std::vector<std::wstring> m_skinNames;
    std::vector<std::wstring> m_widgetNames;
    bool m_hasSkinDefs = false;
};

// True when the text holds a CJK glyph (or CJK punctuation).
bool HasCjk(std::wstring_view text);

// Visible texts and tooltips of a window tree still holding CJK after
// translation: what a person would see untranslated.
int CountUntranslated(const kit::SWindow* first);

}  // namespace reslint
