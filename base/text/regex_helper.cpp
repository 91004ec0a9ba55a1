/*
 * Implements the CRegEx searches over boost.regex for wide and narrow strings. Each search runs
 * checkInput, then clears its result and does the boost work inside Guarded, which turns any
 * exception into false plus a last-error text on the object. fetchJoin builds on fetch.
 */
#include "base/text/regex_helper.h"

#include <boost/exception/exception.hpp>
#include <boost/regex.hpp>
#include <boost/smart_ptr/bad_weak_ptr.hpp>

#include "base/err_texts.h"
#include "base/text/code_pages.h"

namespace ShareCode {

namespace {

template <typename CharT>
using Regex = boost::basic_regex<CharT>;

template <typename CharT>
const wchar_t* FormName();
template <>
const wchar_t* FormName<wchar_t>() {
    return L"CRegExW";
}
template <>
const wchar_t* FormName<char>() {
    return L"CRegExA";
}

// CharT cannot be deduced from the arguments and is given explicitly, so the catch-all text names
// the form, e.g. ShareCode::CRegExA::fetch.
template <typename CharT, typename Fn>
bool Guarded(CUniteBase& owner, const wchar_t* operation, Fn&& fn) {
    try {
        return fn();
    } catch (const boost::regex_error& e) {
        owner.SetLastErr(ErrText::kBadExpression, ExceptionWhat(e));
    } catch (const boost::bad_weak_ptr& e) {
        owner.SetLastErr(ErrText::kBadWeakPtr, ExceptionWhat(e));
    } catch (...) {
        // Nothing may leave the helper: any other failure (a boost exception,
        // memory) is reported by the operation's name.
        owner.SetLastErr(ErrText::kBoostException,
                         std::wstring(L"ShareCode::") + FormName<CharT>() + L"::" + operation);
    }
    return false;
}

}  // namespace

// Pattern and text are the callers' own copies, so filling in a default never changes what the
// caller passed.
template <typename CharT>
bool CRegEx<CharT>::checkInput(String& pattern, String& text) const {
    if ((pattern.empty() && m_defaultPattern.empty()) || (text.empty() && m_defaultText.empty())) {
        return false;
    }
    if (pattern.empty()) pattern = m_defaultPattern;
    if (text.empty()) text = m_defaultText;
    return true;
}

template <typename CharT>
bool CRegEx<CharT>::fetchAll(std::vector<std::vector<String>>& result, String pattern,
                             String text) {
    if (!checkInput(pattern, text)) {
        return false;
    }
    // Clearing only after checkInput keeps the old result on that failure; matches gathered before
    // an exception stay even though false is returned.
    result.clear();
    return Guarded<CharT>(*this, L"fetchAll", [&] {
        const Regex<CharT> expression(pattern);
        // The iterator moves past an empty match instead of finding it again.
        using Iterator = boost::regex_iterator<typename String::const_iterator>;
        for (Iterator it(text.cbegin(), text.cend(), expression), end; it != end; ++it) {
            std::vector<String> groups;
            groups.reserve(it->size());
            for (size_t i = 0; i < it->size(); ++i) {
                // An unmatched group still has a slot and str() gives an empty string for it, so
                // every match yields the same number of entries.
                groups.push_back((*it)[static_cast<int>(i)].str());
            }
            result.push_back(std::move(groups));
        }
        return !result.empty();
    });
}

template <typename CharT>
bool CRegEx<CharT>::fetch(std::vector<String>& result, String pattern, String text) {
    if (!checkInput(pattern, text)) {
        return false;
    }
    result.clear();
    return Guarded<CharT>(*this, L"fetch", [&] {
        const Regex<CharT> expression(pattern);
        boost::match_results<typename String::const_iterator> match;
        // Only the leftmost match is used; with no match the result stays empty and false comes
        // back without an error text.
        if (!boost::regex_search(text.cbegin(), text.cend(), match, expression)) {
            return false;
        }
        for (size_t i = 0; i < match.size(); ++i) {
            result.push_back(match[static_cast<int>(i)].str());
        }
        return true;
    });
}

template <typename CharT>
typename CRegEx<CharT>::String CRegEx<CharT>::fetchJoin(String pattern, String text, int index,
                                                        const String& separator) {
    std::vector<String> groups;
    if (!fetch(groups, std::move(pattern), std::move(text))) {
        return {};
    }
    // A failed match, an empty group, an index past the last group or a negative index other than
    // -1 all give an empty string. With groups "ab", "a", "b" and separator ",", -1 gives
    // "ab,a,b".
    if (index == -1) {
        String joined;
        for (size_t i = 0; i < groups.size(); ++i) {
            if (i > 0) joined += separator;
            joined += groups[i];
        }
        return joined;
    }
    if (index >= 0 && static_cast<size_t>(index) < groups.size()) {
        return groups[static_cast<size_t>(index)];
    }
    return {};
}

// These instantiations hold the code the header's extern declarations refer to.
template class CRegEx<wchar_t>;
template class CRegEx<char>;

}  // namespace ShareCode
