#pragma once

// Formatted message boxes. The boxes are shown by a replaceable presenter: the
// UI kit installs one that shows a real box; until then, and in tests without
// one, the text goes to standard error.

#include <cstdint>
#include <string>

namespace ShareCode {

inline constexpr unsigned kMbSystemModal = 0x1000;

// Opaque id of the owner window; 0 for none.
using MessageBoxOwner = std::uintptr_t;

class IMessageBoxPresenter {
public:
    virtual ~IMessageBoxPresenter() = default;
    // Shows the box and returns when it has been closed.
    virtual void Show(MessageBoxOwner owner, const std::wstring& text, const std::wstring& caption,
                      unsigned type) = 0;
};

// Installs the presenter (null: the standard-error one) and returns the
// previous one. The caller keeps the presenter alive while it is installed.
IMessageBoxPresenter* SetMessageBoxPresenter(IMessageBoxPresenter* presenter);

// Formats the format with the one value and shows it with the given owner and
// caption; the box is always modal above everything (type | kMbSystemModal).
void MessageBoxFormat(MessageBoxOwner owner, const std::wstring& format,
                      const std::wstring& caption, unsigned type, uint32_t value);

}  // namespace ShareCode
