#pragma once

// Facts about the running system: its name and version, the bitness, the
// screen size. All queries are static and never throw.

#include <cstdint>
#include <string>
#include <string_view>

namespace ShareCode {

constexpr uint16_t PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr uint16_t PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr uint16_t PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr uint16_t PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr uint16_t PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr uint16_t PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

// The kernel's version: "6.1.0-18-amd64" reads 6, 1, 0.
struct OsVersionInfo {
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    std::wstring release;  // the kernel release text
};

struct SystemInfo {
    uint16_t processorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    std::wstring machine;  // "x86_64", "aarch64", ...
    uint32_t pageSize = 0;
    uint32_t numberOfProcessors = 0;
};

class CSysInfo {
public:
    CSysInfo() { Init(); }
    virtual ~CSysInfo() = default;
    virtual void Init() {}

    // The kernel version is read once per process, whichever thread asks first.
    static bool QueryOSVersion();
    // Clears `info`, then fills it when the version is known.
    static bool GetOSVersionInfo(OsVersionInfo& info);

    // The distribution's name as it calls itself (PRETTY_NAME of
    // os-release, "Debian GNU/Linux 12 (bookworm)"); "unknown" when the
    // system does not say.
    static std::wstring GetOSName();
    // The Windows release tests; none of them names this system.
    static bool IsWinXP64();
    static bool IsWinXP();
    static bool IsWin2008R2();
    static bool IsWin2008();
    static bool IsWin2003R2();
    static bool IsWin2003();
    static bool IsWin7();
    static bool IsWin81();
    static bool IsWin8();
    static bool IsWin10();
    static bool IsWin11();
    // The distribution's short name (NAME of os-release); "unknown" when
    // the system does not say.
    static std::wstring GetOSProductName();

    static void GetSystemInfoNative(SystemInfo& info);
    // 64 for a 64-bit processor architecture (x86_64, aarch64, ppc64, ...).
    static int GetOSBits();
    static bool Is64BitOS();
    // The bitness of the program itself.
    static int GetAppBits();
    // The primary screen through the installed host windows; 0 x 0 without.
    static void GetScreenSize(int& width, int& height);
};

// The value of `key` in os-release text (shell-style quoting undone); empty
// when the key is absent.
std::wstring OsReleaseValue(std::string_view text, std::string_view key);

}  // namespace ShareCode
