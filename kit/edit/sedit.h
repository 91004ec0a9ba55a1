#pragma once

// "edit": the kit's edit control under the name layouts use for plain text
// fields. One line unless "multiLines" says otherwise; everything else is
// SRichEdit's (srich_edit.h).

#include "kit/edit/srich_edit.h"

namespace kit {

class SEdit : public SRichEdit {
    SOUI_CLASS_NAME(SRichEdit, L"edit")
};

}  // namespace kit
