/*
 * Keeps a pointer to an installed clipboard and otherwise falls back to one process-wide in-memory
 * clipboard, so GetClipboard always has a target. SetClipboard swaps the pointer and returns the
 * one installed before.
 */
#include "kit/svc/clipboard.h"

namespace kit {
namespace {

class MemoryClipboard final : public IClipboard {
public:
    std::wstring GetText() const override { return m_text; }
    void SetText(const std::wstring& text) override { m_text = text; }

private:
    std::wstring m_text;
};

MemoryClipboard& Memory() {
    static MemoryClipboard clipboard;
    return clipboard;
}

// Null while the in-memory clipboard serves.
IClipboard* g_installed = nullptr;

}  // namespace

IClipboard& GetClipboard() {
    return g_installed ? *g_installed : Memory();
}

IClipboard* SetClipboard(IClipboard* clipboard) {
    IClipboard* previous = g_installed;
    g_installed = clipboard;
    return previous;
}

}  // namespace kit
