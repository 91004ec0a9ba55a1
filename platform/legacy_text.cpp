#include "platform/legacy_text.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;
constexpr const char* kWide = "WCHAR_T";
constexpr const char* kLegacy = "GB18030";

// One descriptor per call: descriptors are not shareable across threads, and
// several conversions run at once.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts into `out`; false when it stopped early at a bad or incomplete
    // sequence, with `in` left at the sequence.
    template <typename OutChar, typename InChar>
    bool Run(std::basic_string_view<InChar>& in, std::basic_string<OutChar>& out) {
        OutChar chunk[1024 / sizeof(OutChar)];
        while (!in.empty()) {
            char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
            size_t srcLeft = in.size() * sizeof(InChar);
            char* dst = reinterpret_cast<char*>(chunk);
            size_t dstLeft = sizeof(chunk);
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            const int err = errno;
            out.append(chunk, static_cast<size_t>(reinterpret_cast<OutChar*>(dst) - chunk));
            in.remove_prefix(in.size() - srcLeft / sizeof(InChar));
            if (r == static_cast<size_t>(-1) && err != E2BIG) return false;
        }
        return true;
    }

    // The bytes that end the output's shift state (none for GB18030, but
    // iconv asks for the call).
    void Finish(std::string& out) {
        char chunk[16];
        char* dst = chunk;
        size_t dstLeft = sizeof(chunk);
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(chunk, dst);
    }

private:
    iconv_t cd_;
};

}  // namespace

std::optional<std::wstring> Gb18030ToWide(std::string_view bytes) {
    Converter conv(kWide, kLegacy);
    if (!conv.ok()) return std::nullopt;
    std::wstring out;
    if (!conv.Run(bytes, out)) return std::nullopt;
    return out;
}

std::wstring Gb18030ToWideLenient(std::string_view bytes) {
    std::wstring out;
    Converter conv(kWide, kLegacy);
    if (!conv.ok()) {
        out.assign(bytes.size(), kReplacement);
        return out;
    }
    while (!conv.Run(bytes, out)) {
        out += kReplacement;
        bytes.remove_prefix(1);
    }
    return out;
}

std::string WideToGb18030(std::wstring_view text) {
    std::string out;
    Converter conv(kLegacy, kWide);
    if (!conv.ok()) {
        // Without the code page only ASCII is certain.
        for (const wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }
    while (!conv.Run(text, out)) {
        out += '?';
        text.remove_prefix(1);
    }
    conv.Finish(out);
    return out;
}

}  // namespace platform
