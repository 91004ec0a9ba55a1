/*
 * Maps each platform handle to its procedure, object pointer and owning thread in one
 * mutex-guarded registry. The platform delivers every message through a closure that looks up the
 * current procedure at dispatch time, so a SetWindowProc takes effect on the next message.
 * Accessors reach entries through OwnEntry, which drops entries of dead handles and hides those of
 * other threads. DestroyWindow marks the entry, sends the two destroy messages, then erases the
 * entry and ends the platform handle.
 */
#include "kit/msg/native_window.h"

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kit {

namespace {

struct Entry {
    WNDPROC proc = nullptr;
    void* object = nullptr;
    std::thread::id owner;
    // Set for the length of DestroyWindow, so a destroy started again from a WM_DESTROY or
    // WM_NCDESTROY handler returns false.
    bool destroying = false;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, Entry> entries;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The entry of a live handle owned by the calling thread, or null. Entries
// whose platform handle ended with its thread's message pump are dropped.
// Callers hold the registry lock.
Entry* OwnEntry(Registry& registry, HWND window) {
    const auto found = registry.entries.find(window);
    if (found == registry.entries.end()) {
        return nullptr;
    }
    if (!platform::IsWindow(window)) {
        registry.entries.erase(found);
        return nullptr;
    }
    // A live handle of another thread keeps its entry but looks absent to this caller.
    return found->second.owner == std::this_thread::get_id() ? &found->second : nullptr;
}

// A message for an unknown, dead or foreign-thread handle answers 0.
LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        if (const Entry* entry = OwnEntry(registry, window)) {
            proc = entry->proc;
        }
    }
    // The lock is released before the procedure runs, because the procedure may call back into the
    // registry (SetWindowProc, DestroyWindow) and std::mutex is not recursive.
    return proc ? proc(window, message, wParam, lParam) : 0;
}

}  // namespace

HWND CreateWindowHandle(WNDPROC proc, void* object) {
    // The closure has to exist before the handle does, so it captures a shared slot that is filled
    // right after creation; the shared_ptr keeps the slot alive for as long as the closure lives.
    auto self = std::make_shared<HWND>(nullptr);
    const HWND window =
        platform::CreateWindowHandle([self](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            return Dispatch(*self, message, wParam, lParam);
        });
    *self = window;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.entries[window] =
        Entry{proc ? proc : &DefWindowProc, object, std::this_thread::get_id(), false};
    return window;
}

// Needs no registry entry: any live platform handle counts, whatever thread asks.
bool IsWindow(HWND window) {
    return window != nullptr && platform::IsWindow(window);
}

bool DestroyWindow(HWND window) {
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        Entry* entry = OwnEntry(registry, window);
        if (!entry || entry->destroying) {
            return false;
        }
        entry->destroying = true;
    }
    // The entry stays registered during both sends, so the window's current procedure still
    // receives them.
    SendMessage(window, WM_DESTROY);
    SendMessage(window, WM_NCDESTROY);
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        // Looked up again by handle, because the lock was released while the messages ran.
        registry.entries.erase(window);
    }
    platform::DestroyWindow(window);
    return true;
}

WNDPROC GetWindowProc(HWND window) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const Entry* entry = OwnEntry(registry, window);
    return entry ? entry->proc : nullptr;
}

WNDPROC SetWindowProc(HWND window, WNDPROC proc) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    Entry* entry = OwnEntry(registry, window);
    if (!entry || !proc) {
        return nullptr;
    }
    const WNDPROC previous = entry->proc;
    entry->proc = proc;
    return previous;
}

void* GetWindowObject(HWND window) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const Entry* entry = OwnEntry(registry, window);
    return entry ? entry->object : nullptr;
}

// Ignored for a handle that is dead or belongs to another thread.
void SetWindowObject(HWND window, void* object) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (Entry* entry = OwnEntry(registry, window)) {
        entry->object = object;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) {
        DestroyWindow(window);
    }
    return 0;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // A failed platform send answers 0, whatever was stored in result.
    return platform::SendMessage(window, message, wParam, lParam, &result) ? result : 0;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return platform::PostMessage(window, message, wParam, lParam);
}

bool SetTimer(HWND window, UINT_PTR id, UINT elapseMs) {
    return platform::SetTimer(window, id, elapseMs);
}

bool KillTimer(HWND window, UINT_PTR id) {
    return platform::KillTimer(window, id);
}

}  // namespace kit
