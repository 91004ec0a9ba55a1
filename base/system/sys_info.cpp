/*
 * Answers questions about the running system from the kernel (uname), the os-release file, sysconf
 * and the installed host windows. The kernel version is parsed once per process into a shared
 * cache guarded by a once flag. The os-release text is read once into a static string, and each
 * name query then re-parses it through OsReleaseValue. The Windows release tests compare the
 * os-release name against fixed Windows names.
 */
#include "base/system/sys_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/host_windows.h"
#include "platform/utf.h"

namespace ShareCode {

namespace {

// Process-wide result of the one uname parse; `known` stays false when uname failed, and that
// failure is never retried.
struct VersionCache {
    std::once_flag once;
    bool known = false;
    OsVersionInfo info;
};

VersionCache& Versions() {
    static VersionCache cache;
    return cache;
}

// Leading decimal digits of the text from `pos`, advancing past them.
uint32_t ReadNumber(const std::string& text, size_t& pos) {
    uint32_t value = 0;
    // The cap stops before overflow: the largest value that passes is 99999999, and one more digit
    // gives at most 999999999, still inside uint32_t.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && value < 100000000) {
        value = value * 10 + static_cast<uint32_t>(text[pos] - '0');
        ++pos;
    }
    return value;
}

const std::string& OsReleaseText() {
    // The first file that opens wins; when neither opens, the empty text makes every later lookup
    // empty and the names fall back to "unknown".
    static const std::string text = [] {
        for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
            std::ifstream file(path);
            if (file) {
                return std::string((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
            }
        }
        return std::string();
    }();
    return text;
}

std::string Machine() {
    utsname names{};
    return ::uname(&names) == 0 ? std::string(names.machine) : std::string();
}

bool NameIs(const wchar_t* name) {
    return CSysInfo::GetOSName() == name;
}

}  // namespace

std::wstring OsReleaseValue(std::string_view text, std::string_view key) {
    const std::string prefix = std::string(key) + "=";
    size_t start = 0;
    // Lines are scanned in order and the first matching key wins; the prefix must start the line,
    // so "NAME=" never matches a "PRETTY_NAME=" line.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string_view line =
            text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (line.substr(0, prefix.size()) != prefix) {
            continue;
        }
        std::string_view raw = line.substr(prefix.size());
        // A trailing '\r' from CRLF text and trailing blanks are dropped before the quotes are
        // looked at.
        while (!raw.empty() && (raw.back() == '\r' || raw.back() == ' ')) {
            raw.remove_suffix(1);
        }
        std::string value;
        if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
            const char quote = raw.front();
            // The value runs to the closing quote or to the line's end. Inside double quotes a
            // backslash takes the next character literally, so `"a\"b"` reads a"b. Inside single
            // quotes nothing is escaped.
            for (size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
                if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) {
                    ++i;
                }
                value.push_back(raw[i]);
            }
        } else {
            value = raw;
        }
        return platform::Utf8ToWide(value);
    }
    return {};
}

bool CSysInfo::QueryOSVersion() {
    VersionCache& cache = Versions();
    std::call_once(cache.once, [&cache] {
        utsname names{};
        if (::uname(&names) != 0) {
            return;
        }
        const std::string release = names.release;
        size_t pos = 0;
        // For "6.1.0-18-amd64": major reads 6 and stops at '.', minor reads 1, build reads 0 and
        // stops at '-'. Any part that is missing stays 0.
        cache.info.majorVersion = ReadNumber(release, pos);
        if (pos < release.size() && release[pos] == '.') {
            ++pos;
            cache.info.minorVersion = ReadNumber(release, pos);
        }
        if (pos < release.size() && release[pos] == '.') {
            ++pos;
            cache.info.buildNumber = ReadNumber(release, pos);
        }
        cache.info.release = platform::Utf8ToWide(release);
        cache.known = true;
    });
    return cache.known;
}

bool CSysInfo::GetOSVersionInfo(OsVersionInfo& info) {
    // Cleared first, so a caller sees zeros rather than stale values when the version is unknown.
    info = OsVersionInfo{};
    if (!QueryOSVersion()) {
        return false;
    }
    info = Versions().info;
    return true;
}

std::wstring CSysInfo::GetOSName() {
    std::wstring name = OsReleaseValue(OsReleaseText(), "PRETTY_NAME");
    if (name.empty()) {
        name = OsReleaseValue(OsReleaseText(), "NAME");
    }
    return name.empty() ? L"unknown" : name;
}

bool CSysInfo::IsWinXP64() {
    return NameIs(L"Microsoft Windows XP Professional x64 Edition");
}
bool CSysInfo::IsWinXP() {
    return NameIs(L"Microsoft Windows XP");
}
bool CSysInfo::IsWin2008R2() {
    return NameIs(L"Microsoft Windows Server 2008 R2");
}
bool CSysInfo::IsWin2008() {
    return NameIs(L"Microsoft Windows Server 2008");
}
bool CSysInfo::IsWin2003R2() {
    return NameIs(L"Microsoft Windows Server 2003 R2");
}
bool CSysInfo::IsWin2003() {
    return NameIs(L"Microsoft Windows Server 2003");
}
bool CSysInfo::IsWin7() {
    return NameIs(L"Microsoft Windows 7");
}
bool CSysInfo::IsWin81() {
    return NameIs(L"Microsoft Windows 8.1");
}
bool CSysInfo::IsWin8() {
    return NameIs(L"Microsoft Windows 8");
}
bool CSysInfo::IsWin10() {
    return NameIs(L"Microsoft Windows 10");
}
bool CSysInfo::IsWin11() {
    return NameIs(L"Microsoft Windows 11");
}

std::wstring CSysInfo::GetOSProductName() {
    const std::wstring name = OsReleaseValue(OsReleaseText(), "NAME");
    return name.empty() ? L"unknown" : name;
}

void CSysInfo::GetSystemInfoNative(SystemInfo& info) {
    info = SystemInfo{};
    const std::string machine = Machine();
    info.machine = platform::Utf8ToWide(machine);
    // "aarch64" and "arm64" are tested before the "arm" prefix so they are not taken for 32-bit
    // ARM. The four-letter i?86 test covers i386 through i686.
    if (machine == "x86_64") {
        info.processorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    } else if (machine == "aarch64" || machine == "arm64") {
        info.processorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    } else if (machine == "ia64") {
        info.processorArchitecture = PROCESSOR_ARCHITECTURE_IA64;
    } else if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") {
        info.processorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    } else if (machine.rfind("arm", 0) == 0) {
        info.processorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    info.pageSize = page > 0 ? static_cast<uint32_t>(page) : 0;
    info.numberOfProcessors = processors > 0 ? static_cast<uint32_t>(processors) : 0;
}

int CSysInfo::GetOSBits() {
    const std::string machine = Machine();
    // Any machine name containing "64" counts (x86_64, aarch64, ppc64le, riscv64), plus s390x,
    // which has no "64".
    return machine.find("64") != std::string::npos || machine == "s390x" ? 64 : 32;
}

bool CSysInfo::Is64BitOS() {
    return GetOSBits() == 64;
}

int CSysInfo::GetAppBits() {
    return static_cast<int>(sizeof(void*) * 8);
}

void CSysInfo::GetScreenSize(int& width, int& height) {
    width = 0;
    height = 0;
    if (platform::IHostWindows* windows = platform::GetHostWindows()) {
        // The out values are zeroed again on failure, so a partly written size never escapes.
        if (!windows->GetScreenSize(width, height)) {
            width = 0;
            height = 0;
        }
    }
}

}  // namespace ShareCode
