/*
 * Reads whole files into memory through a descriptor owner and decodes them to wide text, either
 * as UTF-16LE units or as GB18030 through the lenient legacy decoder, and writes a buffer to a
 * file. Every reader goes through ReadBytes, which yields no value on any open or read failure, so
 * callers return false with empty text.
 */
#include "base/files/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/legacy_text.h"
#include "platform/utf.h"

namespace ShareCode {
namespace {

// Owns one descriptor; a negative value means none, so the destructor skips it.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Marks the descriptor gone before closing so the destructor does not close it a second time,
    // and returns whether close succeeded so a writer can report that.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::optional<std::string> ReadBytes(const std::wstring& path) {
    Fd fd(::open(platform::WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof(chunk));
        // An interrupted read is retried rather than treated as an error.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;  // also a folder (EISDIR)
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
}

std::optional<std::wstring> ReadLegacyText(const std::wstring& path) {
    if (path.empty()) return std::nullopt;
    const auto bytes = ReadBytes(path);
    if (!bytes) return std::nullopt;
    return platform::Gb18030ToWideLenient(*bytes);
}

}  // namespace

bool ReadFileText(const std::wstring& path, std::wstring& text) {
    text.clear();
    const auto bytes = ReadBytes(path);
    if (!bytes) return false;
    // Two bytes per unit, low byte first; an odd count rounds up, e.g. 5 bytes give 3 units, the
    // last holding only its low byte.
    std::u16string units((bytes->size() + 1) / 2, u'\0');
    for (size_t i = 0; i < bytes->size(); ++i) {
        const auto b = static_cast<unsigned char>((*bytes)[i]);
        units[i / 2] = static_cast<char16_t>(units[i / 2] | (i % 2 == 0 ? b : b << 8));
    }
    // find returns npos when there is no zero unit, so min keeps the full length.
    units.resize(std::min(units.size(), units.find(u'\0')));
    text = platform::Utf16ToWide(units);
    return true;
}

bool ReadTextFile(const std::wstring& path, std::wstring& text) {
    text.clear();
    auto decoded = ReadLegacyText(path);
    if (!decoded) return false;
    text = std::move(*decoded);
    return true;
}

bool ReadTextToBuffer(const std::wstring& path, char16_t* destination, size_t capacity) {
    if (path.empty() || destination == nullptr) return false;
    const auto bytes = ReadBytes(path);
    // Rejects early when the raw file is already as large as the buffer; the converted size is
    // checked again below because decoding changes the length.
    if (!bytes || bytes->size() >= capacity) return false;
    const std::u16string units = platform::WideToUtf16(platform::Gb18030ToWideLenient(*bytes));
    if (units.size() * sizeof(char16_t) > capacity) return false;
    std::memcpy(destination, units.data(), units.size() * sizeof(char16_t));
    return true;
}

bool WriteFileBytes(const std::wstring& path, const void* bytes, size_t count) {
    if (path.empty() || bytes == nullptr || count == 0) return false;
    Fd fd(
        ::open(platform::WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return false;
    const auto* p = static_cast<const char*>(bytes);
    for (size_t done = 0; done < count;) {
        const ssize_t n = ::write(fd.get(), p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes would loop forever, so it counts as a failure.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    // The close result decides success, so an error reported only at close still fails the call.
    return fd.Close();
}

}  // namespace ShareCode
