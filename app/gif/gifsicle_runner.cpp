#include "app/gif/gifsicle_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "base/system/debug_sink.h"
#include "base/system/process_runner.h"
#include "platform/process.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

#ifndef FH_GIFSICLE_PATH
#define FH_GIFSICLE_PATH "/usr/bin/gifsicle"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using platform::DWORD;
using platform::ProcessEnd;
using ShareCode::CHandleHolder;

std::mutex g_pathMutex;
std::string g_path = FH_GIFSICLE_PATH;

// What is kept of the optimiser's messages for a failure report.
constexpr size_t kErrorTailBytes = 4096;
// The longest single wait on the error pipe: a descendant of the optimiser
// that keeps the pipe open must not hide the optimiser's own end for longer.
constexpr DWORD kPipeSliceMs = 100;

void Debug(const std::string& text) {
    ShareCode::DebugOutput(platform::Utf8ToWide("GifsicleMain: " + text + "\n"));
}

DWORD MsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<DWORD>(std::max<int64_t>(left.count(), 0));
}

// One optimiser process, its error output on a pipe. Whatever way the caller
// leaves, the child is ended and collected, so no process and no zombie
// outlives the entry.
class OptimiserChild {
public:
    OptimiserChild() = default;
    ~OptimiserChild() {
        if (m_process.Get() != platform::INVALID_HANDLE_VALUE && !Ended()) {
            platform::TerminateProcess(m_process.Get(), 1, 0);
        }
    }
    OptimiserChild(const OptimiserChild&) = delete;
    OptimiserChild& operator=(const OptimiserChild&) = delete;

    // 0, or the errno of the failure. `args` is the whole argument vector;
    // `output` (null: /dev/null) becomes the child's standard output.
    int Start(const std::string& program, const std::vector<std::string>& args,
              platform::HANDLE output) {
        platform::HANDLE readEnd = nullptr;
        platform::HANDLE writeEnd = nullptr;
        if (!platform::CreatePipe(&readEnd, &writeEnd)) {
            return errno != 0 ? errno : EMFILE;
        }
        m_errors.Reset(readEnd);
        // The parent's copy of the write end goes at once, so the pipe ends
        // with the child.
        const CHandleHolder childErrors(writeEnd);
        platform::SpawnRequest request;
        request.program = program;
        request.argv0 = args.front();
        request.arguments.assign(args.begin() + 1, args.end());
        request.stdInput = platform::INVALID_HANDLE_VALUE;
        request.stdOutput = output != nullptr ? output : platform::INVALID_HANDLE_VALUE;
        request.stdError = childErrors.Get();
        request.addressSpaceLimit = kGifsicleAddressSpace;
        platform::HANDLE process = nullptr;
        if (const int error = platform::SpawnProcess(request, &process); error != 0) {
            return error;
        }
        m_process.Reset(process);
        return 0;
    }

    // Waits up to `milliseconds` (INFINITE: without limit) for the end of the
    // child, collecting its error output meanwhile; true once it has ended.
    bool Wait(DWORD milliseconds) {
        const bool forever = milliseconds == platform::INFINITE;
        const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
        for (;;) {
            const DWORD left = forever ? platform::INFINITE : MsUntil(deadline);
            if (!ErrorsOpen()) {
                return platform::WaitForSingleObject(m_process.Get(), left) ==
                       platform::WAIT_OBJECT_0;
            }
            // The pipe signals output and its own end, which comes with the
            // child's.
            if (platform::WaitForSingleObject(m_errors.Get(), std::min(left, kPipeSliceMs)) ==
                platform::WAIT_OBJECT_0) {
                DrainErrors();
            } else if (Ended()) {
                return true;
            }
            if (!forever && Clock::now() >= deadline) {
                return Ended();
            }
        }
    }

    // SIGTERM, then SIGKILL after the grace time; the child is collected.
    void Stop(DWORD graceMs) { platform::TerminateProcess(m_process.Get(), 1, graceMs); }

    bool ExitedCleanly() const {
        const ProcessEnd end = End();
        return end.how == ProcessEnd::How::Exited && end.value == 0;
    }

    std::string Describe() const {
        const ProcessEnd end = End();
        switch (end.how) {
            case ProcessEnd::How::Running:
                return "not collected";
            case ProcessEnd::How::Exited:
                return "exit status " + std::to_string(end.value);
            case ProcessEnd::How::Signalled:
                return "signal " + std::to_string(end.value);
            case ProcessEnd::How::Unknown:
                break;
        }
        return "status unknown";
    }

    // What is left in the error pipe once the child has gone (never waits).
    void DrainRemainingErrors() {
        while (ErrorsOpen() &&
               platform::WaitForSingleObject(m_errors.Get(), 0) == platform::WAIT_OBJECT_0) {
            if (!DrainErrors()) {
                break;
            }
        }
    }

    const std::string& ErrorTail() const { return m_errorTail; }

private:
    ProcessEnd End() const {
        ProcessEnd end;
        platform::GetProcessEnd(m_process.Get(), &end);
        return end;
    }

    bool Ended() const { return End().how != ProcessEnd::How::Running; }

    bool ErrorsOpen() const { return m_errors.Get() != platform::INVALID_HANDLE_VALUE; }

    // Reads what the pipe holds; false at its end (then it is closed).
    bool DrainErrors() {
        char buffer[4096];
        size_t got = 0;
        if (!platform::ReadFile(m_errors.Get(), buffer, sizeof buffer, &got) || got == 0) {
            m_errors.Close();
            return false;
        }
        m_errorTail.append(buffer, got);
        if (m_errorTail.size() > kErrorTailBytes) {
            m_errorTail.erase(0, m_errorTail.size() - kErrorTailBytes);
        }
        return true;
    }

    CHandleHolder m_process;
    CHandleHolder m_errors;
    std::string m_errorTail;
};

// Writes what the child sends on its standard output into a file, on a thread
// of its own so the child never blocks on a full pipe. After a failed write
// the rest is read and dropped, so the child still ends by itself.
class OutputRelay {
public:
    OutputRelay() = default;
    ~OutputRelay() { Finish(); }
    OutputRelay(const OutputRelay&) = delete;
    OutputRelay& operator=(const OutputRelay&) = delete;

    // Creates or empties the file and makes the pipe; 0 or the errno.
    int Open(const std::string& path) {
        m_file.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!m_file.Valid()) return errno;
        platform::HANDLE readEnd = nullptr;
        platform::HANDLE writeEnd = nullptr;
        if (!platform::CreatePipe(&readEnd, &writeEnd)) return errno != 0 ? errno : EMFILE;
        m_pipe.Reset(readEnd);
        m_childEnd.Reset(writeEnd);
        return 0;
    }

    // The child's end of the pipe, for the spawn.
    platform::HANDLE ChildEnd() const { return m_childEnd.Get(); }

    // Once the child has been started (or could not be): the parent's copy
    // of the child's end goes, so the pipe ends with the child.
    void Begin() {
        m_childEnd.Close();
        m_thread = std::thread([this] { Copy(); });
    }

    // Waits for the end of the pipe and closes the file; the errno of the
    // first failed write or of the close, else 0.
    int Finish() {
        if (m_thread.joinable()) m_thread.join();
        if (m_file.Valid()) {
            if (::close(m_file.Release()) != 0 && m_error == 0) m_error = errno;
        }
        return m_error;
    }

private:
    void Copy() {
        char buffer[65536];
        for (;;) {
            size_t got = 0;
            if (!platform::ReadFile(m_pipe.Get(), buffer, sizeof buffer, &got) || got == 0) break;
            if (m_error != 0) continue;
            if (!platform::WriteAll(m_file.Get(), buffer, got, nullptr)) {
                m_error = errno != 0 ? errno : EIO;
            }
        }
        m_pipe.Close();
    }

    platform::UniqueFd m_file;
    CHandleHolder m_pipe;
    CHandleHolder m_childEnd;
    std::thread m_thread;
    int m_error = 0;  // written by the thread until it is joined
};

bool ArgumentsUsable(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > kGifsicleMaxArgs) {
        Debug("refused a command line of " + std::to_string(args.size()) + " entries");
        return false;
    }
    for (const std::string& arg : args) {
        if (arg.find('\0') != std::string::npos) {
            Debug("refused an argument holding a NUL character");
            return false;
        }
    }
    return true;
}

}  // namespace

std::string GetGifsiclePath() {
    std::lock_guard lock(g_pathMutex);
    return g_path;
}

void SetGifsiclePath(const std::string& path) {
    std::lock_guard lock(g_pathMutex);
    g_path = path;
}

double EstimateGifsicleSeconds(int width, int height, uint64_t frameCount, uint64_t fileBytes) {
    // Measured: about 40 ns per source pixel for "-U --resize --colors -O3".
    constexpr double kSecondsPerPixel = 40e-9;
    // An LZW-packed GIF holds a few pixels per byte.
    constexpr double kPixelsPerFileByte = 8.0;
    constexpr double kShortest = 0.3;
    double pixels = 0;
    if (frameCount != 0 && width > 0 && height > 0) {
        pixels = static_cast<double>(width) * height * static_cast<double>(frameCount);
    } else {
        pixels = static_cast<double>(fileBytes) * kPixelsPerFileByte;
    }
    return std::max(kShortest, pixels * kSecondsPerPixel);
}

uint64_t GifProgressEstimate(double elapsedSeconds, double expectedSeconds) {
    if (expectedSeconds <= 0) {
        expectedSeconds = 1.0;
    }
    if (elapsedSeconds <= 0) {
        return 0;
    }
    const double ceiling = static_cast<double>(kGifEstimateCeiling);
    const double value = ceiling * (1.0 - std::exp(-elapsedSeconds / expectedSeconds));
    return std::min(kGifEstimateCeiling - 1, static_cast<uint64_t>(std::floor(value)));
}

namespace {

thread_local GifsicleReport t_report;

// gifsicle's words for input it could not read whole.
bool SaysReadError(const std::string& messages) {
    return messages.find("read error") != std::string::npos;
}

// The last line gifsicle wrote, without its program prefix and line end.
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

GifsicleReport TakeGifsicleReport() {
    return std::exchange(t_report, GifsicleReport());
}

int GifsicleMain(void* ctx, GifProgressFn cb, const std::vector<std::string>& args,
                 double expectedSeconds, const std::string& outputFile) {
    t_report = GifsicleReport();
    if (!ArgumentsUsable(args)) {
        return 1;
    }
    OutputRelay relay;
    if (!outputFile.empty()) {
        if (const int error = relay.Open(outputFile); error != 0) {
            Debug("cannot write " + outputFile + ": " + std::strerror(error));
            t_report.writeError = error;
            t_report.message = std::strerror(error);
            return 1;
        }
    }
    const std::string program = GetGifsiclePath();
    OptimiserChild child;
    const int startError = child.Start(program, args, relay.ChildEnd());
    if (!outputFile.empty()) relay.Begin();
    if (startError != 0) {
        Debug("cannot start " + program + ": " + std::strerror(startError));
        t_report.message = "cannot start " + program + ": " + std::strerror(startError);
        return 1;
    }

    const bool reports = ctx != nullptr && cb != nullptr;
    const auto tick = std::chrono::milliseconds(kGifProgressTickMs);
    const auto start = Clock::now();
    auto nextReport = start;
    uint64_t done = 0;
    bool stopped = false;
    for (;;) {
        if (reports && Clock::now() >= nextReport) {
            const std::chrono::duration<double> elapsed = Clock::now() - start;
            done = std::max(done, GifProgressEstimate(elapsed.count(), expectedSeconds));
            if (cb(ctx, done, kGifProgressTotal) != 0) {
                stopped = true;
                break;
            }
            nextReport += tick;
            if (nextReport <= Clock::now()) {
                nextReport = Clock::now() + tick;  // a slow listener: no burst of reports
            }
        }
        if (child.Wait(reports ? MsUntil(nextReport) : platform::INFINITE)) {
            break;
        }
    }
    if (stopped) {
        child.Stop(kGifStopGraceMs);
        return 1;
    }
    child.DrainRemainingErrors();
    t_report.writeError = relay.Finish();
    t_report.readError = SaysReadError(child.ErrorTail());
    if (!child.ErrorTail().empty()) {
        // gifsicle's own words go to the log, never to the terminal as they are.
        Debug(program + " (" + child.Describe() + "): " + child.ErrorTail());
    }
    if (t_report.writeError != 0) {
        t_report.message = std::strerror(t_report.writeError);
        return 1;
    }
    if (!child.ExitedCleanly()) {
        t_report.message = LastLine(child.ErrorTail());
        if (t_report.message.empty()) t_report.message = "gifsicle " + child.Describe();
        return 1;
    }
    if (reports) {
        cb(ctx, 1, 1);
    }
    return 0;
}
