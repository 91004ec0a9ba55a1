/*
 * Sorts UTF-8 names by splitting each one into dots, digit runs and text, and building each name's
 * key once before sorting. Text becomes a lowered wcsxfrm key under the object's locale, so plain
 * wide-string comparison follows the collation. Keys point at the caller's strings, so `names`
 * must stay unchanged until the sorted copies replace it.
 */
#include "app/intake/name_order.h"

#include <algorithm>
#include <cwctype>
#include <utility>

#include "platform/utf.h"

namespace {

enum class PartKind { Dot, Number, Text };  // their order where they meet

struct Part {
    PartKind kind = PartKind::Text;
    std::wstring value;  // a number's digits without leading zeros; a text's collation key
};

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Negative, zero or positive as `a` comes before, with or after `b`.
int ComparePart(const Part& a, const Part& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    // Numbers compare by digit count first, so "9" (1 digit) comes before "10" (2 digits). Equal
    // counts then compare digit by digit, which matches numeric order because no leading zeros
    // remain.
    if (a.kind == PartKind::Number && a.value.size() != b.value.size()) {
        return a.value.size() < b.value.size() ? -1 : 1;
    }
    return a.value.compare(b.value);
}

locale_t OpenLocale(const char* name) {
    locale_t locale = ::newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    // A locale name that is not installed makes newlocale fail, so "C" is tried next. If that
    // fails too, the object holds 0, which the destructor checks before freeing.
    if (locale == static_cast<locale_t>(0)) {
        locale = ::newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }
    return locale;
}

}  // namespace

struct NameOrder::Key {
    std::vector<Part> parts;
    const std::string* name = nullptr;
};

NameOrder::NameOrder() : m_locale(OpenLocale("")) {}

NameOrder::NameOrder(const char* locale) : m_locale(OpenLocale(locale)) {}

NameOrder::~NameOrder() {
    if (m_locale != static_cast<locale_t>(0)) ::freelocale(m_locale);
}

NameOrder::Key NameOrder::KeyOf(const std::string& name) const {
    Key key;
    const std::wstring wide = platform::Utf8ToWide(name);
    size_t i = 0;
    while (i < wide.size()) {
        Part part;
        size_t end = i + 1;
        if (wide[i] == L'.') {
            part.kind = PartKind::Dot;
        } else if (IsDigit(wide[i])) {
            part.kind = PartKind::Number;
            while (end < wide.size() && IsDigit(wide[end])) ++end;
            size_t first = i;
            while (first + 1 < end && wide[first] == L'0') ++first;
            part.value = wide.substr(first, end - first);
        } else {
            while (end < wide.size() && wide[end] != L'.' && !IsDigit(wide[end])) ++end;
            std::wstring text = wide.substr(i, end - i);
            for (wchar_t& c : text) c = static_cast<wchar_t>(::towlower_l(c, m_locale));
            // The first call, with a null buffer and size 0, returns the key's length. The buffer
            // gets one more slot for the terminator, the second call fills it, and the terminator
            // is then cut off.
            const size_t size = ::wcsxfrm_l(nullptr, text.c_str(), 0, m_locale);
            part.value.resize(size + 1);
            ::wcsxfrm_l(part.value.data(), text.c_str(), size + 1, m_locale);
            part.value.resize(size);
        }
        key.parts.push_back(std::move(part));
        i = end;
    }
    key.name = &name;
    return key;
}

void NameOrder::Sort(std::vector<std::string>& names) const {
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (const std::string& name : names) keys.push_back(KeyOf(name));
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        const size_t common = std::min(a.parts.size(), b.parts.size());
        for (size_t i = 0; i < common; ++i) {
            const int order = ComparePart(a.parts[i], b.parts[i]);
            if (order != 0) return order < 0;
        }
        if (a.parts.size() != b.parts.size()) return a.parts.size() < b.parts.size();
        // Names equal by their parts, differing only in case or leading zeros, fall back to byte
        // order, so "A" comes before "a".
        return *a.name < *b.name;
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Key& key : keys) sorted.push_back(*key.name);
    names = std::move(sorted);
}
