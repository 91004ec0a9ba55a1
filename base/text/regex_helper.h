#pragma once

// Regular-expression searches (boost.regex, Perl syntax, "." also matches line
// ends) behind calls that never throw: a bad pattern or an engine failure gives
// false and a last-error text. One template over the character type: the wide
// form CRegExW, the narrow (byte string) form CRegExA.

#include <string>
#include <vector>

#include "base/unite_base.h"

namespace ShareCode {

template <typename CharT>
class CRegEx : public CUniteBase {
public:
    using String = std::basic_string<CharT>;

    // False when the pattern (or the text) is empty and so is its default;
    // otherwise empty arguments take the defaults.
    bool checkInput(String& pattern, String& text) const;

    // Every match from left to right, each as its groups (group 0, the whole
    // match, first; an unmatched group gives an empty string). After an empty
    // match the search moves on, so it always ends. True when at least one
    // match was found; a checkInput failure leaves the result untouched.
    bool fetchAll(std::vector<std::vector<String>>& result, String pattern, String text);

    // The groups of the first match; true when it matched.
    bool fetch(std::vector<String>& result, String pattern, String text);

    // Of the first match: with index -1 all groups joined by the separator,
    // with an index of a group that group; otherwise empty.
    String fetchJoin(String pattern, String text, int index, const String& separator);

private:
    // Stand-ins for empty arguments; nothing sets them, so an empty argument
    // always fails checkInput.
    String m_defaultText;
    String m_defaultPattern;
};

using CRegExW = CRegEx<wchar_t>;
using CRegExA = CRegEx<char>;

extern template class CRegEx<wchar_t>;
extern template class CRegEx<char>;

}  // namespace ShareCode
