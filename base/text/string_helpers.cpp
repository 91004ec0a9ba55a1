/*
 * Implements the text helpers on top of the platform UTF conversions and the MD5 routines. Wide
 * functions work on wchar_t directly; the narrow trim and case forms go through wide characters so
 * they act on whole UTF-8 characters rather than single bytes. Case mapping uses a locale opened
 * once for the process, random values come from a per-thread random_device, and the MD5 text
 * functions hash bytes and format them with Md5ToHex.
 */
#include "base/text/string_helpers.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cwctype>
#include <random>

#include "base/text/md5.h"
#include "platform/utf.h"

namespace ShareCode {
namespace {

bool IsInSet(wchar_t c, const std::wstring& set) {
    return set.find(c) != std::wstring::npos;
}

// The set's characters as UTF-8 sequences, so the narrow forms trim whole
// characters without touching bytes that are not valid UTF-8.
std::vector<std::string> Utf8Pieces(const std::string& set) {
    std::vector<std::string> pieces;
    // A two-byte character in the set becomes one two-byte piece, so trimming removes the pair
    // together and never half of it.
    for (wchar_t c : platform::Utf8ToWide(set)) {
        pieces.push_back(platform::WideToUtf8(std::wstring_view(&c, 1)));
    }
    return pieces;
}

std::string TrimUtf8Pieces(const std::string& text, const std::vector<std::string>& pieces) {
    size_t begin = 0;
    size_t end = text.size();
    // Each pass restarts the piece list after a hit, so pieces are stripped in any order: set "ab"
    // turns "abxba" into "x". The size check keeps a piece from reaching past the other end.
    for (bool moved = true; moved && begin < end;) {
        moved = false;
        for (const auto& p : pieces) {
            if (!p.empty() && end - begin >= p.size() && text.compare(begin, p.size(), p) == 0) {
                begin += p.size();
                moved = true;
                break;
            }
        }
    }
    for (bool moved = true; moved && begin < end;) {
        moved = false;
        for (const auto& p : pieces) {
            if (!p.empty() && end - begin >= p.size() &&
                text.compare(end - p.size(), p.size(), p) == 0) {
                end -= p.size();
                moved = true;
                break;
            }
        }
    }
    return text.substr(begin, end - begin);
}

// Case mapping follows the user's LC_CTYPE without changing the process
// locale. A locale without Unicode tables ("C", or one that cannot be opened)
// gives way to C.UTF-8, whose rules cover every script.
locale_t CaseLocale() {
    // The static is set up once on first use, and the locale it holds is never freed, so it stays
    // valid for every later call.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (l != static_cast<locale_t>(0) &&
            std::string_view(nl_langinfo_l(CODESET, l)) != "UTF-8") {
            freelocale(l);
            l = static_cast<locale_t>(0);
        }
        // If C.UTF-8 cannot be opened either, the result is zero and MapCase falls back to the
        // process locale.
        if (l == static_cast<locale_t>(0)) {
            l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        }
        return l;
    }();
    return loc;
}

wchar_t MapCase(wchar_t c, bool lower) {
    const locale_t loc = CaseLocale();
    if (loc == static_cast<locale_t>(0)) {
        return static_cast<wchar_t>(lower ? std::towlower(static_cast<wint_t>(c))
                                          : std::towupper(static_cast<wint_t>(c)));
    }
    return static_cast<wchar_t>(lower ? towlower_l(static_cast<wint_t>(c), loc)
                                      : towupper_l(static_cast<wint_t>(c), loc));
}

std::random_device& RandomSource() {
    // Each thread gets its own device, so no device object is shared between threads.
    thread_local std::random_device source;
    return source;
}

template <typename Char>
std::basic_string<Char> MakeRandomText(size_t count) {
    std::basic_string<Char> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // The class is chosen first with equal odds, so each digit comes up with chance 1/30 and
        // each letter with 1/78.
        switch (RandomNumber(3, true)) {
            case 0:
                out += static_cast<Char>('A' + RandomNumber(26, true));
                break;
            case 1:
                out += static_cast<Char>('a' + RandomNumber(26, true));
                break;
            default:
                out += static_cast<Char>('0' + RandomNumber(10, true));
                break;
        }
    }
    return out;
}

}  // namespace

std::wstring TrimChars(const std::wstring& text, const std::wstring& set) {
    if (text.empty() || set.empty()) return text;
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsInSet(text[begin], set)) ++begin;
    while (end > begin && IsInSet(text[end - 1], set)) --end;
    return text.substr(begin, end - begin);
}

std::string TrimCharsA(const std::string& text, const std::string& set) {
    if (text.empty() || set.empty()) return text;
    return TrimUtf8Pieces(text, Utf8Pieces(set));
}

std::wstring TrimBlanks(const std::wstring& text) {
    if (text.empty()) return text;
    std::wstring out = TrimChars(text, L" ");
    out = TrimChars(out, L"\t");
    out = TrimChars(out, L"\r");
    return TrimChars(out, L"\n");
}

std::string TrimBlanksA(const std::string& text) {
    if (text.empty()) return text;
    std::string out = TrimCharsA(text, " ");
    out = TrimCharsA(out, "\t");
    out = TrimCharsA(out, "\r");
    return TrimCharsA(out, "\n");
}

std::wstring ReplaceFirst(const std::wstring& text, const std::wstring& from,
                          const std::wstring& to) {
    if (text.empty() || from.empty()) return text;
    std::wstring out = text;
    const size_t pos = out.find(from);
    if (pos != std::wstring::npos) out.replace(pos, from.size(), to);
    return out;
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) return;
    // Searching on after the inserted text means it is never rescanned: "aaa" with "a" to "aa"
    // ends as "aaaaaa".
    for (size_t pos = text.find(from); pos != std::wstring::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

void ReplaceAllRepeated(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) return;
    if (to.find(from) != std::wstring::npos) {
        ReplaceAll(text, from, to);
        return;
    }
    // A shorter `to` shrinks the text each time and always ends. Otherwise a
    // replacement can recreate `from` without end ("ab" -> "bba"), so the
    // number of replacements is bounded.
    const bool shrinks = to.size() < from.size();
    // A text of 2 characters allows 192 replacements; the counter only rises when the text does
    // not shrink, and an equal-length `to` counts as not shrinking.
    const size_t limit = (text.size() + 1) * 64;
    size_t done = 0;
    // Each search starts again from the front, so text made by a replacement can match: "aab" with
    // "ab" to "b" gives "ab" and then "b".
    for (size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from)) {
        if (!shrinks && done++ >= limit) break;
        text.replace(pos, from.size(), to);
    }
}

void SplitBySeparator(const std::wstring& text, const std::wstring& separator,
                      std::vector<std::wstring>& list, bool trim) {
    // The list is appended to, never cleared; an empty text adds nothing.
    if (text.empty()) return;
    auto add = [&](std::wstring piece) { list.push_back(trim ? TrimBlanks(piece) : piece); };
    if (separator.empty()) {
        add(text);
        return;
    }
    size_t start = 0;
    // With "," the text "a,,b," adds "a", "" and "b": the empty piece between separators stays,
    // the one after the last is dropped.
    for (size_t pos = text.find(separator); pos != std::wstring::npos;
         pos = text.find(separator, start)) {
        add(text.substr(start, pos - start));
        start = pos + separator.size();
    }
    if (start < text.size()) add(text.substr(start));
}

void SplitByLength(const std::wstring& text, size_t length, std::vector<std::wstring>& list) {
    if (length == 0) length = 1;
    // A text shorter than length, the empty text included, adds a single piece, so an empty text
    // still gives one empty entry.
    if (text.size() < length) {
        list.push_back(text);
        return;
    }
    for (size_t pos = 0; pos < text.size(); pos += length) {
        list.push_back(text.substr(pos, length));
    }
}

std::wstring ChangeCase(const std::wstring& text, bool lower) {
    // Each wchar_t is mapped on its own through MapCase, so each character maps to exactly one
    // character.
    std::wstring out = text.substr(0, text.find(L'\0'));
    for (auto& c : out) c = MapCase(c, lower);
    return out;
}

std::string ChangeCaseA(const std::string& text, bool lower) {
    // The round trip through wide text makes the narrow form case whole UTF-8 characters and stop
    // at a zero character too.
    return platform::WideToUtf8(ChangeCase(platform::Utf8ToWide(text), lower));
}

bool HasWhitespace(const std::wstring& text) {
    return text.find_first_of(L"\n\r \t") != std::wstring::npos;
}

uint32_t RandomNumber(uint32_t bound, bool /*reseed*/) {
    uint32_t value = 0;
    try {
        // random_device may throw when it cannot read its source; the value is then 0.
        value = static_cast<uint32_t>(RandomSource()());
    } catch (const std::exception&) {
        value = 0;
    }
    return bound != 0 ? value % bound : value;
}

std::wstring RandomText(size_t count) {
    return MakeRandomText<wchar_t>(count);
}

std::string RandomTextA(size_t count) {
    return MakeRandomText<char>(count);
}

std::wstring FileMd5Text(const std::wstring& path, bool lowerCase) {
    Md5Digest digest{};
    if (!Md5File(path, digest)) return {};
    return platform::Utf8ToWide(Md5ToHex(digest, lowerCase));
}

bool SameFileMd5(const std::wstring& path1, const std::wstring& path2) {
    // The second file is hashed only when the first could be read; both digests use lower case so
    // the comparison never depends on letter case.
    const std::wstring a = FileMd5Text(path1, true);
    if (a.empty()) return false;
    const std::wstring b = FileMd5Text(path2, true);
    return !b.empty() && a == b;
}

std::wstring TextMd5(const std::wstring& text, bool lowerCase) {
    const std::string bytes = platform::WideToUtf8(text);
    // Hashing the UTF-8 bytes gives the same digest for a text whatever the size of wchar_t.
    return platform::Utf8ToWide(DataMd5Text(bytes.data(), bytes.size(), lowerCase));
}

std::string DataMd5Text(const void* data, size_t length, bool lowerCase) {
    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, data, length);
    Md5Digest digest{};
    Md5Final(digest, ctx);
    return Md5ToHex(digest, lowerCase);
}

std::string StringMd5Text(const char* text, bool lowerCase) {
    // A null pointer becomes an empty view, so it hashes like a text with no bytes.
    const std::string_view bytes = text != nullptr ? std::string_view(text) : std::string_view();
    return DataMd5Text(bytes.data(), bytes.size(), lowerCase);
}

}  // namespace ShareCode
