#pragma once

// The system clipboard's text. The Qt backend installs the real clipboard;
// until then (and in tests) a clipboard kept in memory serves.

#include <string>

namespace kit {

class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual std::wstring GetText() const = 0;
    virtual void SetText(const std::wstring& text) = 0;
};

// The installed clipboard; never null.
IClipboard& GetClipboard();
// Installs `clipboard` (null: the in-memory one) and returns the previous
// one, null when that was the in-memory one. The caller keeps it alive
// while installed. UI thread only.
IClipboard* SetClipboard(IClipboard* clipboard);

}  // namespace kit
