#pragma once

// Kernel-object handles: processes, pipe ends and named pipes, each backed by
// file descriptors. A handle is an opaque id that is never reused, so a
// closed or made-up handle is detected instead of reaching some other
// descriptor. Null means "no handle"; INVALID_HANDLE_VALUE is what a failed
// creation returns. Every descriptor behind a handle is close-on-exec.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct HANDLE__;
using HANDLE = HANDLE__*;
using DWORD = std::uint32_t;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// An object behind a handle.
class HandleObject {
public:
    virtual ~HandleObject() = default;
    // Waits until the object is signalled: a process has ended, a pipe end
    // has data or its peer has gone, a named pipe has a client waiting.
    virtual bool WaitSignalled(DWORD milliseconds) = 0;
    // False for objects that cannot be written or read.
    virtual bool Write(const void* bytes, size_t count, size_t* written);
    virtual bool Read(void* bytes, size_t count, size_t* read);
    // The descriptor a child process may receive as a standard stream; -1
    // for objects that have none.
    virtual int StreamFd() const { return -1; }
};

// Registers the object and returns its new handle.
HANDLE RegisterHandle(std::shared_ptr<HandleObject> object);
// The object behind a live handle; empty for null, invalid, closed or unknown
// handles.
std::shared_ptr<HandleObject> LookupHandle(HANDLE handle);

// Takes ownership of the descriptor (made close-on-exec); INVALID_HANDLE_VALUE
// for a negative one.
HANDLE AdoptFileDescriptor(int fd);

// Forgets the handle; the object goes when its last user lets it go. False
// for a handle that is not live.
bool CloseHandle(HANDLE handle);

// WAIT_OBJECT_0 when signalled within the time, WAIT_TIMEOUT otherwise,
// WAIT_FAILED for a handle that is not live.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Writes every byte, or reads what is there (waiting for the first byte;
// 0 bytes and true once the writer has gone). Named pipes never wait: see
// named_pipe.h.
bool WriteFile(HANDLE handle, const void* bytes, size_t count, size_t* written);
bool ReadFile(HANDLE handle, void* bytes, size_t count, size_t* read);

// An anonymous pipe; both ends close-on-exec.
bool CreatePipe(HANDLE* readEnd, HANDLE* writeEnd);

}  // namespace platform
