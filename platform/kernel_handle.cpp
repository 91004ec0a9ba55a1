/*
 * Maps opaque handle values to shared HandleObject instances in one process-wide table guarded by
 * a mutex. RegisterHandle hands out ids from a counter that only grows, and CloseHandle removes
 * the entry. LookupHandle returns a shared_ptr copy, so an object in use outlives a CloseHandle on
 * another thread. WaitForSingleObject, WriteFile and ReadFile look the handle up and forward to
 * the object's virtual methods. Plain descriptors from AdoptFileDescriptor or CreatePipe are
 * wrapped in FdObject.
 */
#include "platform/kernel_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/unique_fd.h"

namespace platform {

namespace {

// Ids run 0x10, 0x14, 0x18 and so on, so no id equals null. Because next only grows, a closed id
// is not handed out again.
constexpr std::uintptr_t kFirstHandle = 0x10;
constexpr std::uintptr_t kHandleStep = 4;

struct HandleTable {
    std::mutex mutex;
    std::uintptr_t next = kFirstHandle;
    std::unordered_map<std::uintptr_t, std::shared_ptr<HandleObject>> objects;
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
HandleTable& Table() {
    static HandleTable table;
    return table;
}

// A pipe end or any other plain descriptor.
class FdObject final : public HandleObject {
public:
    // Owns the descriptor; the FdObject is registered as a handle by AdoptFileDescriptor and
    // CreatePipe.
    explicit FdObject(int fd) : m_fd(fd) {}

    bool WaitSignalled(DWORD milliseconds) override {
        return PollReadable(m_fd.Get(), milliseconds);
    }
    bool Write(const void* bytes, size_t count, size_t* written) override {
        return WriteAll(m_fd.Get(), bytes, count, written);
    }
    bool Read(void* bytes, size_t count, size_t* read) override {
        return ReadSome(m_fd.Get(), bytes, count, read);
    }
    int StreamFd() const override { return m_fd.Get(); }

private:
    UniqueFd m_fd;
};

}  // namespace

// This base version is for objects that cannot be written or read: it reports zero bytes and
// failure.
bool HandleObject::Write(const void*, size_t, size_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    return false;
}

bool HandleObject::Read(void*, size_t, size_t* read) {
    if (read != nullptr) {
        *read = 0;
    }
    return false;
}

// A null object registers nothing and gives the same value as a failed creation.
HANDLE RegisterHandle(std::shared_ptr<HandleObject> object) {
    if (!object) {
        return INVALID_HANDLE_VALUE;
    }
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const std::uintptr_t id = table.next;
    table.next += kHandleStep;
    table.objects.emplace(id, std::move(object));
    return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<HandleObject> LookupHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    // The shared_ptr is copied out under the lock, so the caller keeps the object even if the
    // entry is erased right after.
    return it == table.objects.end() ? nullptr : it->second;
}

HANDLE AdoptFileDescriptor(int fd) {
    if (fd < 0) {
        return INVALID_HANDLE_VALUE;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return RegisterHandle(std::make_shared<FdObject>(fd));
}

bool CloseHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::shared_ptr<HandleObject> object;  // released outside the lock
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.objects.end()) {
        return false;
    }
    object = std::move(it->second);
    table.objects.erase(it);
    return true;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    // Holding this shared_ptr keeps the object alive through the whole wait, even if another
    // thread closes the handle meanwhile.
    const auto object = LookupHandle(handle);
    if (!object) {
        return WAIT_FAILED;
    }
    // A false from WaitSignalled means the time ran out.
    return object->WaitSignalled(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool WriteFile(HANDLE handle, const void* bytes, size_t count, size_t* written) {
    const auto object = LookupHandle(handle);
    if (!object) {
        if (written != nullptr) {
            *written = 0;
        }
        return false;
    }
    return object->Write(bytes, count, written);
}

bool ReadFile(HANDLE handle, void* bytes, size_t count, size_t* read) {
    const auto object = LookupHandle(handle);
    if (!object) {
        if (read != nullptr) {
            *read = 0;
        }
        return false;
    }
    return object->Read(bytes, count, read);
}

bool CreatePipe(HANDLE* readEnd, HANDLE* writeEnd) {
    int fds[2];
    // pipe2 marks both ends close-on-exec as it creates them, leaving no moment in which an exec
    // on another thread could inherit them.
    if (readEnd == nullptr || writeEnd == nullptr || ::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    *readEnd = RegisterHandle(std::make_shared<FdObject>(fds[0]));
    *writeEnd = RegisterHandle(std::make_shared<FdObject>(fds[1]));
    return true;
}

}  // namespace platform
