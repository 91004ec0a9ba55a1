#include "platform/legacy_text.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

class Converter {
public:
    Converter() : cd_(iconv_open("WCHAR_T", "GB18030")) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Decodes into `out`; false when it stopped early at a bad or incomplete
    // sequence, with `in` left at the sequence.
    bool Run(std::string_view& in, std::wstring& out) {
        wchar_t chunk[256];
        while (!in.empty()) {
            char* src = const_cast<char*>(in.data());
            size_t srcLeft = in.size();
            char* dst = reinterpret_cast<char*>(chunk);
            size_t dstLeft = sizeof(chunk);
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            const int err = errno;
            out.append(chunk, static_cast<size_t>(reinterpret_cast<wchar_t*>(dst) - chunk));
            in.remove_prefix(in.size() - srcLeft);
            if (r == static_cast<size_t>(-1) && err != E2BIG) return false;
        }
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::optional<std::wstring> Gb18030ToWide(std::string_view bytes) {
    Converter conv;
    if (!conv.ok()) return std::nullopt;
    std::wstring out;
    if (!conv.Run(bytes, out)) return std::nullopt;
    return out;
}

std::wstring Gb18030ToWideLenient(std::string_view bytes) {
    std::wstring out;
    Converter conv;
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

}  // namespace platform
