// Readers of text that comes from a server or a user's files: the download
// name from a reply's headers and address, the user-dirs file, Base64, and
// the UTF-8 and UTF-16 conversions every reader's text passes through.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/net/download_name.h"
#include "base/text/base64.h"
#include "engine/cache_import/bili_download_dir.h"
#include "platform/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::wstring safe = ShareCode::SanitizeDownloadName(ShareCode::FileNameFromHeaders(text));
    const std::wstring fromUrl = ShareCode::SanitizeDownloadName(ShareCode::FileNameFromUrl(text));
    for (const std::wstring& name : {safe, fromUrl}) {
        // One plain name, short enough for any file system.
        if (name.find_first_of(L"/\\") != std::wstring::npos || name == L"." || name == L".." ||
            platform::WideToUtf8(name).size() > ShareCode::kMaxDownloadNameBytes) {
            __builtin_trap();
        }
    }

    VideosDirFromUserDirs(text, "/home/u");

    ShareCode::CBase64Ex base64;
    const std::string decoded = base64.Decode(text.data(), text.size());
    if (decoded.size() > size / 4 * 3 + 2) __builtin_trap();

    // Any bytes survive the way through wide text unchanged.
    if (platform::WideToUtf8(platform::Utf8ToWide(text)) != text) __builtin_trap();
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    platform::WideToUtf16(platform::Utf16ToWide(units));
    return 0;
}
