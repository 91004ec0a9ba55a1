#pragma once

// Theme styles: a "themeStyle" element holds one "style" element per theme,
// each defining the same classes with the theme's own colours and skins.
// Only the current theme's classes are loaded.
//
//   <themeStyle>
//     <style theme="default"> <class name="cls_title" colorText="#000000"/> </style>
//     <style theme="dark">    <class name="cls_title" colorText="#ffffff"/> </style>
//   </themeStyle>

#include <string>

#include "kit/app/style_pool.h"
#include "kit/res/xml.h"

namespace kit {

// The theme the program draws with: "default" until SetThemeName replaces
// it. Process-wide; safe from any thread.
std::wstring GetThemeName();
void SetThemeName(const std::wstring& name);

// Loads the classes of the first "style" child whose "theme" attribute equals
// the current theme name exactly (case matters) into `pool`, or, when `pool`
// is null, into the style pool of the application's current UI definition.
// -1 when the node is missing or has no child; otherwise 0, also when no
// child matched (nothing is loaded then).
int ApplyThemeStyle(SXmlNode themeStyle, SStylePool* pool);

}  // namespace kit
