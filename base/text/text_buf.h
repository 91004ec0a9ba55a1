#pragma once

// Growable wide text buffer that service objects keep their texts in. The
// recorded capacity follows the last request, so a text of n characters leaves
// it at n + 1 and the next text that is not shorter gets a new array.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/text/text_format.h"

namespace ShareCode {

class CTextBuf {
public:
    static constexpr uint32_t kDefaultCapacity = 260;

    CTextBuf() : CTextBuf(kDefaultCapacity) {}
    explicit CTextBuf(uint32_t capacity) { Init(capacity); }

    // Records the capacity and starts an empty text. A capacity of 0 counts as
    // 1: the array always holds at least the terminator.
    void Init(uint32_t capacity);
    void Free();

    wchar_t* GetBuf() { return text_.get(); }
    const wchar_t* GetBuf() const { return text_.get(); }
    uint32_t GetSize() const { return capacity_; }
    size_t GetBytes() const { return size_t{capacity_} * sizeof(wchar_t); }
    uint32_t GetMaxLength() const { return capacity_ - 1; }

    // Makes room for n characters (terminator included) and records n as the
    // capacity; returns the capacity before. The text is kept only when the
    // array is reused.
    uint32_t Reserve(uint32_t n);
    // A new empty array of n characters; the old text is gone.
    wchar_t* Realloc(uint32_t n);

    // Stores the text whole (up to its first zero character); "%" is not special.
    void SetText(std::wstring_view text);
    void Clear();

    template <typename... Args>
    void Format(std::wstring_view format, const Args&... args) {
        SetText(StringFormat(format, args...));
    }

private:
    std::unique_ptr<wchar_t[]> text_;
    uint32_t capacity_ = 0;
};

}  // namespace ShareCode
