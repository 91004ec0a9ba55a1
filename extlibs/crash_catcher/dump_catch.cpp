/*
 * Installs handlers for fatal signals that write a plain-text key=value crash report into a
 * folder, optionally start an uploader program, and then end the process with the signal's default
 * action. Everything the handler reads (folder, uploader path, system name, client identity) sits
 * in fixed global buffers that ordinary code fills beforehand, so the handler needs no allocation
 * and no locks. Only the first crashing thread writes a report; it runs on an alternate stack and
 * builds text in fixed buffers. DumpCatchMgr, reached through the exported function, sets those
 * buffers under a mutex. When no uploader is set, it renames each earlier report to .sent and
 * parses it for a newly registered observer.
 */
#include "extlibs/crash_catcher/dump_catch.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "extlibs/crash_catcher/report_folder.h"

namespace dravesk {

namespace {

// Size of the folder and uploader buffers; SetReportFolder keeps 64 bytes spare so
// "/crash-<pid>-<seconds>.txt" always fits into the handler's 4096-byte path text.
constexpr size_t kFolderSize = 3072;
// Each of these ends the process after the report, because the handler re-raises it with the
// default action.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Room for the handler's two 4096-byte Text buffers and 64 frame pointers.
constexpr size_t kAltStackSize = 64 * 1024;
constexpr int kMaxFrames = 64;
constexpr char kReportPrefix[] = "crash-";
constexpr char kReportSuffix[] = ".txt";
constexpr char kDeliveredSuffix[] = ".sent";

// 512 bytes of value plus the terminating zero.
constexpr size_t kClientFieldSize = 513;
constexpr size_t kSysNameSize = 256;

// Read by the handler: set before a crash, never freed.
char g_folder[kFolderSize] = {};
// Absolute program path or empty for none; filled like g_folder, zeroed first so the handler never
// reads an unterminated string.
char g_uploader[kFolderSize] = {};
char g_sysName[kSysNameSize] = {};
// The thread handling the first crash; 0 before any.
std::atomic<pid_t> g_handlingThread{0};

// Client identity in two copies: writers fill the idle one and then publish
// it, so the handler always reads a complete one.
struct ClientInfo {
    char vform[kClientFieldSize];
    char uid[kClientFieldSize];
    char mcode[kClientFieldSize];
};
// Index 0 starts published and all zero, so a crash before any SetClientInfo writes empty fields.
ClientInfo g_clientInfo[2] = {};
std::atomic<int> g_clientIndex{0};
std::mutex g_clientMutex;

// Signal-safe text building into a fixed buffer.
class Text {
public:
    // Copies until the text ends or one byte is left for the terminator; longer text is cut, never
    // written past the buffer.
    void Add(const char* text) {
        while (*text != '\0' && m_length + 1 < sizeof m_buffer) {
            m_buffer[m_length++] = *text++;
        }
        m_buffer[m_length] = '\0';
    }
    // Digits come out least significant first, are padded with zeros to minDigits, then reversed:
    // 255 in base 16 with minDigits 4 gives "ff", padded "ff00", reversed "00ff".
    void AddNumber(uint64_t value, unsigned base = 10, int minDigits = 1) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && count < 24);
        while (count < minDigits && count < 24) {
            digits[count++] = '0';
        }
        char out[25];
        for (int i = 0; i < count; ++i) {
            out[i] = digits[count - 1 - i];
        }
        out[count] = '\0';
        Add(out);
    }
    const char* c_str() const { return m_buffer; }
    size_t size() const { return m_length; }

private:
    char m_buffer[4096] = {};
    size_t m_length = 0;
};

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Retries after EINTR and continues after short writes; any other failure or a zero return just
// stops, since the handler cannot report it.
void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Starts the uploader with the report; the handler does not wait for it.
// vfork, not fork: fork runs the process's atfork handlers and takes malloc's
// locks, which a crashed process may hold.
void StartUploader(const char* report) {
    if (g_uploader[0] == '\0') {
        return;
    }
    // The program gets its own path as argv[0] and the report path as its only argument, with the
    // environment unchanged.
    char* const argv[] = {g_uploader, const_cast<char*>(report), nullptr};
    const pid_t child = ::vfork();
    // The child only calls execve or _exit, as vfork requires; 127 marks a failed exec.
    if (child == 0) {
        ::execve(g_uploader, argv, environ);
        ::_exit(127);
    }
}

// Only async-signal-safe calls from here on.
void OnCrash(int signal, siginfo_t* info, void*) {
    // The thread id tells a crash inside this handler on the same thread apart from another thread
    // crashing.
    const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    pid_t first = 0;
    if (!g_handlingThread.compare_exchange_strong(first, self)) {
        // When the same thread faults again inside the handler, it skips the report and goes
        // straight to the default action.
        if (first != self) {
            // Another thread is writing the report; its end ends the process.
            for (;;) {
                ::pause();
            }
        }
    } else if (g_folder[0] != '\0') {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const auto pid = static_cast<uint64_t>(::getpid());

        Text path;
        path.Add(g_folder);
        path.Add("/");
        path.Add(kReportPrefix);
        path.AddNumber(pid);
        path.Add("-");
        path.AddNumber(static_cast<uint64_t>(now.tv_sec));
        path.Add(kReportSuffix);

        // O_EXCL never overwrites an existing file; if opening fails there is no report and no
        // uploader, but the process still ends below.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            Text report;
            report.Add("dravesk crash report\nsignal=");
            report.AddNumber(static_cast<uint64_t>(signal));
            report.Add(" ");
            report.Add(SignalName(signal));
            report.Add("\ncode=");
            // Through uint32 so a negative code prints as its 32-bit pattern and ParseReport gets
            // back the same bits: -6 prints as 4294967290.
            report.AddNumber(static_cast<uint64_t>(static_cast<uint32_t>(info->si_code)));
            report.Add("\naddress=0x");
            report.AddNumber(reinterpret_cast<uint64_t>(info->si_addr), 16, 16);
            report.Add("\npid=");
            report.AddNumber(pid);
            report.Add("\ntime=");
            report.AddNumber(static_cast<uint64_t>(now.tv_sec));
            report.Add("\nsysname=");
            report.Add(g_sysName);
            // Reads whichever copy is published now; SetClientInfo only writes the other one.
            const ClientInfo& client = g_clientInfo[g_clientIndex.load() & 1];
            report.Add("\nvform=");
            report.Add(client.vform);
            report.Add("\nuid=");
            report.Add(client.uid);
            report.Add("\nmcode=");
            report.Add(client.mcode);
            report.Add("\nbacktrace:\n");
            WriteAll(fd, report.c_str(), report.size());
            void* frames[kMaxFrames];
            // backtrace_symbols_fd writes the frames straight into the file, without building
            // strings in memory.
            const int count = ::backtrace(frames, kMaxFrames);
            ::backtrace_symbols_fd(frames, count, fd);
            ::fsync(fd);
            ::close(fd);
            // The report was synced and closed, so the uploader reads it whole; afterwards the
            // default action is restored and the signal raised again.
            StartUploader(path.c_str());
        }
    }
    // End the way the signal would have ended the process without us.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Takes the PRETTY_NAME value and strips one pair of matching quotes; "Linux" when the file or the
// key is missing.
void ReadSysName() {
    std::ifstream file("/etc/os-release");
    std::string line;
    std::string name = "Linux";
    while (std::getline(file, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            name = line.substr(12);
            if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
                name.back() == name.front()) {
                name = name.substr(1, name.size() - 2);
            }
            break;
        }
    }
    // The last byte is never written and stays zero from static initialization, so names longer
    // than 255 bytes are cut but terminated.
    std::strncpy(g_sysName, name.c_str(), kSysNameSize - 1);
}

// A null value gives an empty field; line breaks become blanks so a value cannot start a new
// key=value line that Field would read.
void CopyField(char* target, const char* value) {
    size_t length = 0;
    for (; value != nullptr && value[length] != '\0' && length + 1 < kClientFieldSize; ++length) {
        const char c = value[length];
        target[length] = c == '\n' || c == '\r' ? ' ' : c;
    }
    target[length] = '\0';
}

void InstallHandlers() {
    ReadSysName();
    // The handler must run even when the stack itself has overflowed.
    static std::vector<char> altStack(kAltStackSize);
    // altStack is static so the stack outlives this call; sigaltstack registers it for the calling
    // thread.
    stack_t stack{};
    stack.ss_sp = altStack.data();
    stack.ss_size = altStack.size();
    ::sigaltstack(&stack, nullptr);

    // backtrace loads its unwinder on first use; do that now, not in the handler.
    void* frames[1];
    ::backtrace(frames, 1);

    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    // No SA_RESETHAND: a second thread crashing meanwhile must wait in the
    // handler, not end the process before the report is written.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

// Whether `level` is $HOME or a folder above it while it does not exist: an
// account without a home (HOME=/nonexistent) gets no reports, and no home.
bool WouldMakeHome(const std::string& level) {
    // True only when `level` is missing and is $HOME or an ancestor on a slash boundary: with
    // HOME=/nonexistent, "/nonexistent" gives true, while "/non" gives false because the next
    // character of HOME is 'e', not '/'.
    const char* home = std::getenv("HOME");
    struct stat info {};
    if (home == nullptr || home[0] != '/' || ::stat(level.c_str(), &info) == 0) {
        return false;
    }
    const std::string folder(home);
    return folder.compare(0, level.size(), level) == 0 &&
           (folder.size() == level.size() || folder[level.size()] == '/');
}

void MakeFolders(const std::string& path) {
    // Creates each level from the top down with mode 0700, ignoring failures such as existing
    // folders; the search starts at 1 so the root slash is skipped: "/a/b/c" makes "/a", "/a/b",
    // then "/a/b/c".
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (WouldMakeHome(level)) {
            return;
        }
        ::mkdir(level.c_str(), 0700);
    }
    if (!WouldMakeHome(path)) {
        ::mkdir(path.c_str(), 0700);
    }
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

uint64_t Field(const std::string& text, const char* key, unsigned base) {
    const std::string prefix = std::string("\n") + key + "=";
    // The leading newline lets a key on the first line match; the match position minus that added
    // byte plus the prefix length points at the value, which strtoull reads up to the first
    // non-digit, and 0 when absent.
    const size_t at = ("\n" + text).find(prefix);
    if (at == std::string::npos) {
        return 0;
    }
    return std::strtoull(text.c_str() + at + prefix.size() - 1, nullptr, static_cast<int>(base));
}

DumpExceptionInfo ParseReport(const std::string& text) {
    // numberParameters stays 0; any missing key leaves its field 0.
    DumpExceptionInfo info;
    info.exceptionCode = static_cast<uint32_t>(Field(text, "signal", 10));
    info.exceptionFlags = static_cast<uint32_t>(Field(text, "code", 10));
    info.exceptionAddress = Field(text, "address", 16);
    info.processId = static_cast<int32_t>(Field(text, "pid", 10));
    info.time = static_cast<int64_t>(Field(text, "time", 10));
    return info;
}

class DumpCatchMgr final : public IDumpCatchMgr {
public:
    DumpCatchMgr() { SetReportFolder(DefaultReportFolder().c_str()); }

    // Deliver runs on every call, also for an already registered observer, with m_mutex held, so
    // OnDumpCatch must not call this manager's locking methods.
    bool RegisterObserver(CDumpCatchObserverBase* observer) override {
        if (observer == nullptr) {
            return false;
        }
        std::lock_guard lock(m_mutex);
        if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
            m_observers.push_back(observer);
        }
        Deliver(observer);
        return true;
    }

    bool UnregisterObserver(CDumpCatchObserverBase* observer) override {
        std::lock_guard lock(m_mutex);
        const auto it = std::find(m_observers.begin(), m_observers.end(), observer);
        if (it == m_observers.end()) {
            return false;
        }
        m_observers.erase(it);
        return true;
    }

    bool SetReportFolder(const char* folder) override {
        std::lock_guard lock(m_mutex);
        const std::string path = folder != nullptr ? folder : "";
        // A 3007-byte path passes and a 3008-byte one fails; an empty path is kept and means the
        // handler writes no report.
        if (path.size() + 64 >= kFolderSize) {
            return false;
        }
        if (!path.empty()) {
            MakeFolders(path);
        }
        // The handler may read it at any moment: it always sees a terminated text.
        std::memset(g_folder, 0, kFolderSize);
        std::memcpy(g_folder, path.data(), path.size());
        return true;
    }

    // Returns the live buffer, which the next SetReportFolder rewrites.
    const char* GetReportFolder() override { return g_folder; }

    bool SetUploader(const char* path) override {
        std::lock_guard lock(m_mutex);
        const std::string program = path != nullptr ? path : "";
        // execve takes the path as given, with no search of PATH.
        if (program.size() >= kFolderSize || (!program.empty() && program.front() != '/')) {
            return false;
        }
        std::memset(g_uploader, 0, kFolderSize);
        std::memcpy(g_uploader, program.data(), program.size());
        return true;
    }

    void SetClientInfo(const char* vform, const char* uid, const char* mcode) override {
        std::lock_guard lock(g_clientMutex);
        // g_clientMutex keeps two writers off the same idle copy; the store publishes it only once
        // all three fields are complete.
        const int idle = 1 - (g_clientIndex.load() & 1);
        CopyField(g_clientInfo[idle].vform, vform);
        CopyField(g_clientInfo[idle].uid, uid);
        CopyField(g_clientInfo[idle].mcode, mcode);
        g_clientIndex.store(idle);
    }

private:
    // The reports not yet delivered, oldest first.
    void Deliver(CDumpCatchObserverBase* observer) {
        if (g_uploader[0] != '\0') {
            return;  // the uploader sends them
        }
        const std::string folder = g_folder;
        DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
        if (dir == nullptr) {
            return;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Delivered reports end in ".txt.sent" and no longer match.
            if (name.rfind(kReportPrefix, 0) == 0 && EndsWith(name, kReportSuffix)) {
                names.push_back(name);
            }
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = folder + "/" + name;
            std::ifstream file(path);
            const std::string text((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
            // Marked first: a report must not come back at every start if
            // the observer itself fails on it.
            if (std::rename(path.c_str(), (path + kDeliveredSuffix).c_str()) != 0) {
                // A report that cannot be renamed is skipped and stays for a later registration.
                continue;
            }
            const DumpExceptionInfo info = ParseReport(text);
            observer->OnDumpCatch(&info, text.c_str());
        }
    }

    std::mutex m_mutex;
    std::vector<CDumpCatchObserverBase*> m_observers;
};

class DumpCatchExport final : public IBLLDumpCatchExport {
public:
    IDumpCatchMgr* GetDumpCatchMgr() override { return &m_manager; }

private:
    DumpCatchMgr m_manager;
};

}  // namespace

}  // namespace dravesk

// Default visibility lets a loader find it by the name in kDumpCatchExportName.
extern "C" __attribute__((visibility("default"))) dravesk::IBLLDumpCatchExport*
getBLLDumpCatchMgrExportInterface() {
    // Never destroyed: a crash during exit must still find it.
    static dravesk::DumpCatchExport* const root = [] {
        static dravesk::DumpCatchExport instance;
        // The manager's constructor has already set the default folder, so the first crash after
        // installing finds it.
        dravesk::InstallHandlers();
        return &instance;
    }();
    return root;
}
