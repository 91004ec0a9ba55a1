#pragma once

// The system clipboard's text through QClipboard (UI thread).

#include "kit/svc/clipboard.h"

namespace kit::qt {

class QtClipboard final : public IClipboard {
public:
    std::wstring GetText() const override;
    void SetText(const std::wstring& text) override;
};

}  // namespace kit::qt
