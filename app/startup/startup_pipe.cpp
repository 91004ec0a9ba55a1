#include "app/startup/startup_pipe.h"

#include <algorithm>
#include <string>

#include "base/system/debug_sink.h"
#include "platform/kernel_handle.h"

namespace {

constexpr wchar_t kPipeName[] = L"\\\\.\\pipe\\FHVideoCompressor";
constexpr uint32_t kBufferBytes = 10240;

StartupPipe* g_made = nullptr;

}  // namespace

StartupPipe::StartupPipe() {
    using namespace ShareCode;
    // A second copy of the program cannot take the name; its writes then all fail.
    CreateNamedPipeHolder(
        m_pipe, kPipeName, FILE_FLAG_FIRST_PIPE_INSTANCE | WRITE_DAC | PIPE_ACCESS_DUPLEX,
        PIPE_REJECT_REMOTE_CLIENTS | PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
        kBufferBytes, kBufferBytes, 0, nullptr);
}

StartupPipe::~StartupPipe() {
    Close();
}

void StartupPipe::Write(std::string_view line) {
    if (m_pipe.Get() == platform::INVALID_HANDLE_VALUE) return;
    size_t written = 0;
    // No client is the normal case: the failure is ignored.
    platform::WriteFile(m_pipe.Get(), line.data(), line.size(), &written);
}

void StartupPipe::SendState(std::string_view text) {
    Write("state:" + std::string(text) + "\n");
}

void StartupPipe::SendProgress(int percent) {
    Write("progress:" + std::to_string(std::clamp(percent, 0, 100)) + "\n");
}

void StartupPipe::SendExit() {
    Write("exit:\n");
    ShareCode::DebugOutput(L"waiting for the start-up animation to end\n");
    ShareCode::DebugOutput(L"the start-up animation ended\n");
    Close();
}

void StartupPipe::Close() {
    // The program starts no animation process, so there is nothing to end;
    // the pipe itself stays open until Shut or until the object goes.
}

void StartupPipe::Shut() {
    m_pipe.Close();
}

StartupPipe& GetStartupPipe() {
    static StartupPipe pipe;
    g_made = &pipe;
    return pipe;
}

void CloseStartupPipe() {
    if (g_made != nullptr) g_made->Shut();
}
