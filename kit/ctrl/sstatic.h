#pragma once

// "text": a label. The base window already draws its text by the style
// (alignment, several lines, ellipsis); the class gives layouts the name.

#include "kit/wnd/swindow.h"

namespace kit {

class SStatic : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"text")
};

}  // namespace kit
