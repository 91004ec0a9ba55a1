#include "engine/text_helpers.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr const char* kLegacyCodePage = "GB18030";
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

bool IsScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Decodes one UTF-8 sequence at text[i]; advances i past the longest
// well-formed prefix, so each bad run yields one replacement and decoding
// resumes at the first byte that cannot belong to it.
char32_t DecodeOne(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int more = 0;
    char32_t c = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return kReplacement;
    }
    for (int k = 0; k < more; ++k) {
        if (i >= text.size()) return kReplacement;
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < low || b > high) return kReplacement;
        low = 0x80;
        high = 0xBF;
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (!IsScalarValue(c)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// One conversion descriptor per call: descriptors are not shareable across
// threads, and several conversions run at once.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of input; on a byte sequence that cannot be converted,
    // onBad appends a substitute and answers how many input bytes to skip.
    template <typename OnBad>
    std::string Run(std::string_view input, OnBad onBad) {
        std::string out;
        char chunk[1024];
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        while (inLeft > 0) {
            char* dst = chunk;
            size_t dstLeft = sizeof(chunk);
            const size_t rc = iconv(cd_, &in, &inLeft, &dst, &dstLeft);
            const int err = errno;
            out.append(chunk, dst);
            if (rc != static_cast<size_t>(-1)) break;
            if (err == E2BIG) continue;
            const size_t skip = std::min(inLeft, onBad(out, std::string_view(in, inLeft), err));
            in += skip;
            inLeft -= skip;
        }
        char* dst = chunk;
        size_t dstLeft = sizeof(chunk);
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(chunk, dst);
        return out;
    }

private:
    iconv_t cd_;
};

std::string LegacyToUtf8(std::string_view legacy) {
    Converter conv("UTF-8", kLegacyCodePage);
    if (!conv.Ok()) {
        // Without the code page only ASCII is certain.
        std::string out;
        for (const char ch : legacy) {
            if (static_cast<unsigned char>(ch) < 0x80) {
                out += ch;
            } else {
                out += kUtf8Replacement;
            }
        }
        return out;
    }
    return conv.Run(legacy, [](std::string& out, std::string_view rest, int err) -> size_t {
        out += kUtf8Replacement;
        // An incomplete sequence can only be at the end: it is dropped whole.
        return err == EINVAL ? rest.size() : 1;
    });
}

std::string Utf8ToLegacy(std::string_view utf8) {
    Converter conv(kLegacyCodePage, "UTF-8");
    if (!conv.Ok()) {
        std::string out;
        for (size_t i = 0; i < utf8.size();) {
            const auto b = static_cast<unsigned char>(utf8[i]);
            out += b < 0x80 ? static_cast<char>(b) : '?';
            i += Utf8SequenceLength(b);
        }
        return out;
    }
    return conv.Run(utf8, [](std::string& out, std::string_view rest, int) -> size_t {
        out += '?';
        return Utf8SequenceLength(static_cast<unsigned char>(rest.front()));
    });
}

std::atomic<unsigned long long> g_uniqueCounter{0};

}  // namespace

std::wstring MCUtf8ToWide(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) out += static_cast<wchar_t>(DecodeOne(utf8, i));
    return out;
}

std::wstring MCPathToWide(std::string_view path) {
    std::wstring out;
    out.reserve(path.size());
    size_t i = 0;
    while (i < path.size()) {
        const auto b0 = static_cast<unsigned char>(path[i]);
        int extra = 0;
        char32_t c = b0;
        char32_t min = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, c = b0 & 0x1F, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, c = b0 & 0x0F, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, c = b0 & 0x07, min = 0x10000;
        }
        bool ok = b0 < 0x80 || extra > 0;
        size_t j = i + 1;
        for (int k = 0; ok && k < extra; ++k, ++j) {
            ok = j < path.size() && IsContinuation(static_cast<unsigned char>(path[j]));
            if (ok) c = (c << 6) | (static_cast<unsigned char>(path[j]) & 0x3F);
        }
        ok = ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!ok) {
            out += static_cast<wchar_t>(0xDC00 + b0);
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i = j;
    }
    return out;
}

std::string MCWideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t ch : text) AppendUtf8(out, static_cast<char32_t>(ch));
    return out;
}

std::wstring OemToWide(std::string_view oem) {
    return MCUtf8ToWide(LegacyToUtf8(oem));
}

std::string WideToOem(std::wstring_view text) {
    return Utf8ToLegacy(MCWideToUtf8(text));
}

std::string Utf8ToOem(std::string_view utf8) {
    return WideToOem(MCUtf8ToWide(utf8));
}

std::string OemToUtf8(std::string_view oem) {
    return MCWideToUtf8(OemToWide(oem));
}

bool IsPlainOrInvalidUtf8(std::string_view text) {
    int expected = 0;
    bool ascii = true;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (expected > 0) {
            if (!IsContinuation(b)) return true;
            --expected;
        } else if (b >= 0x80) {
            if (b >= 0xFC && b <= 0xFD) {
                expected = 5;
            } else if (b >= 0xF8) {
                expected = 4;  // 0xF8..0xFB and 0xFE..0xFF
            } else if (b >= 0xF0) {
                expected = 3;
            } else if (b >= 0xE0) {
                expected = 2;
            } else if (b >= 0xC0) {
                expected = 1;
            } else {
                return true;  // continuation byte without a lead
            }
        }
        if (b >= 0x80) ascii = false;
    }
    return expected > 0 || ascii;
}

std::vector<std::wstring> SplitText(std::wstring_view text, std::wstring_view delimiter) {
    std::vector<std::wstring> pieces;
    if (delimiter.empty()) return pieces;
    size_t start = 0;
    for (size_t pos; (pos = text.find(delimiter, start)) != std::wstring_view::npos;) {
        pieces.emplace_back(text.substr(start, pos - start));
        start = pos + delimiter.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::wstring IntToWide(int value) {
    return std::to_wstring(value);
}

std::wstring NextUniqueText() {
    return std::to_wstring(g_uniqueCounter.fetch_add(1, std::memory_order_relaxed));
}

std::unique_ptr<char[]> CharToText(int character) {
    auto text = std::make_unique<char[]>(4);  // zero-filled
    text[0] = static_cast<char>(character);
    return text;
}

int64_t FindLastChar(std::string_view text, char c) {
    const size_t pos = text.rfind(c);
    return pos == std::string_view::npos ? -1 : static_cast<int64_t>(pos);
}

int64_t FindLastCharN(const char* buffer, size_t length, char c) {
    if (buffer == nullptr) return -1;
    return FindLastChar(std::string_view(buffer, length), c);
}

uint32_t ReadUInt32(const uint8_t* bytes, int mode) {
    if (bytes == nullptr) return 0;
    if (mode == -1) {
        uint32_t value;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    }
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}
