#include "base/text/text_buf.h"

#include <algorithm>
#include <limits>

namespace ShareCode {

void CTextBuf::Init(uint32_t capacity) {
    capacity_ = std::max<uint32_t>(capacity, 1);
    text_ = std::make_unique<wchar_t[]>(capacity_);
    text_[0] = L'\0';
}

void CTextBuf::Free() {
    text_.reset();
    capacity_ = 0;
}

uint32_t CTextBuf::Reserve(uint32_t n) {
    const uint32_t old = capacity_;
    n = std::max<uint32_t>(n, 1);
    if (!text_ || capacity_ - 1 < n) Realloc(n);
    capacity_ = n;
    return old;
}

wchar_t* CTextBuf::Realloc(uint32_t n) {
    // The new array is made before the old one goes, so a caller can tell a
    // new array from a reused one by its address.
    auto fresh = std::make_unique<wchar_t[]>(std::max<uint32_t>(n, 1));
    fresh[0] = L'\0';
    text_ = std::move(fresh);
    capacity_ = std::max<uint32_t>(n, 1);
    return text_.get();
}

void CTextBuf::SetText(std::wstring_view text) {
    text = text.substr(0, text.find(L'\0'));
    const size_t limit = std::numeric_limits<uint32_t>::max() - 1;
    if (text.size() > limit) text = text.substr(0, limit);
    Reserve(static_cast<uint32_t>(text.size() + 1));
    std::copy(text.begin(), text.end(), text_.get());
    text_[text.size()] = L'\0';
}

void CTextBuf::Clear() {
    if (!text_) Init(kDefaultCapacity);
    text_[0] = L'\0';
}

}  // namespace ShareCode
