#pragma once

// Translation of texts built in code. The core has no UI kit, so the text is
// returned unchanged until the UI installs its translator. Safe to call from
// any thread, also while the hook is being replaced.

#include <functional>
#include <string>

// (text, context) -> translated text.
using TranslateHook = std::function<std::wstring(const std::wstring&, const std::wstring&)>;

// The translation of `text` in `context`, or the text itself without a hook.
std::wstring Tr(const std::wstring& text, const std::wstring& context = L"text");

// Installs the translator; an empty function removes it again.
void SetTranslateHook(TranslateHook hook);
