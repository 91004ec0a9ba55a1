#pragma once

// Keeps a second copy of the program from running. The first copy takes a
// lock file named after the mutex name in the runtime folder (the system
// frees it when that copy ends, however it ends) and listens on a local
// socket of the same name. A later copy finds the lock taken, asks the first
// copy there to raise its main window (handing over the files it was given
// to open), and reports that it is not the first. A first copy still on its
// way to its window answers "starting", and the later copy asks again until
// the time-out; one whose window is taking the files says it is still at
// work, and the later copy waits for it as long as it does.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/local_socket.h"

namespace ShareCode {

class CSingleExe {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 120000;

    // What the first copy answers a request.
    enum class Reply {
        Raised,     // its window is raised, the files taken
        Starting,   // it has no window yet: ask again
        NotRaised,  // it cannot (its window has gone), or no copy answered
    };

    // Raises this copy's main window. Called on the listener's own thread,
    // so it should hand the work to the UI thread.
    using ActivateHandler = std::function<Reply()>;
    // Takes files a later copy was given and raises the main window. Called
    // on the listener's own thread, like the above. While it waits for its
    // window to take them it calls `stillWaiting` now and then (at least
    // every second): the later copy then waits on, and false tells that it
    // has gone.
    using OpenFilesHandler = std::function<Reply(std::vector<std::wstring> files,
                                                 const std::function<bool()>& stillWaiting)>;

    // No I/O: fit for a process-wide object.
    CSingleExe();
    CSingleExe(const std::wstring& mutexName, const std::wstring& windowClass,
               const std::wstring& windowTitle);
    virtual ~CSingleExe();
    CSingleExe(const CSingleExe&) = delete;
    CSingleExe& operator=(const CSingleExe&) = delete;

    // True when this copy is the first (also when the lock cannot be made at
    // all: that is logged, and the program runs rather than quitting
    // unseen). False when another copy holds it; with activate on, that copy
    // has been asked to raise its window first.
    virtual bool Check();
    // Stops listening and lets the lock go; returns true.
    virtual bool Close();
    virtual bool Reset() { return Release(); }
    // Empties the mutex name and window class, sets activate on and the
    // time-out to 120000 ms; the title stays.
    virtual void Init();
    virtual bool Release() { return Close(); }

    void SetMutexName(const std::wstring& name) { m_mutexName = name; }
    void SetWindowClass(const std::wstring& windowClass) { m_windowClass = windowClass; }
    void SetWindowTitle(const std::wstring& title) { m_windowTitle = title; }
    void SetTimeout(uint32_t milliseconds) { m_timeoutMs = milliseconds; }
    void SetActivate(bool activate) { m_activate = activate; }
    const std::wstring& GetMutexName() const { return m_mutexName; }
    const std::wstring& GetWindowClass() const { return m_windowClass; }
    std::wstring GetWindowTitle() const { return m_windowTitle; }
    uint32_t GetTimeout() const { return m_timeoutMs; }
    bool GetActivate() const { return m_activate; }
    // Whether this copy holds the lock.
    bool IsFirst() const { return m_lock.Locked(); }

    // What a request from a later copy runs. Until the UI kit installs one,
    // a request is answered "not raised" and logged.
    void SetActivateHandler(ActivateHandler handler);
    // What a later copy's files run; until one is installed they are
    // answered "not raised" and logged.
    void SetOpenFilesHandler(OpenFilesHandler handler);
    // The files this copy hands to the first one with its raise request
    // (set before Check); none: a plain raise request.
    void SetFilesToHandOver(std::vector<std::wstring> files) {
        m_filesToHandOver = std::move(files);
    }

    // Asks the first copy to raise its window, with the files to hand over
    // (in requests of bounded size), trying every 100 ms until it listens
    // and is no longer starting, or the time-out has passed (a time-out of
    // 0 tries once). True when it took the request with every file; a path
    // too long for a request is left out (FilesLeftOut).
    bool ActivateFirstInstance();
    // How the last ActivateFirstInstance ended: Starting when the first copy
    // was still starting at the time-out.
    Reply LastReply() const { return m_lastReply; }
    // How many files the last ActivateFirstInstance left out.
    size_t FilesLeftOut() const { return m_filesLeftOut; }

    // The lock file and socket paths of the current name; empty without a
    // runtime folder or a name.
    std::string LockPath() const;
    std::string SocketPath() const;

private:
    struct HandlerSlot {
        std::mutex mutex;
        ActivateHandler handler;
        OpenFilesHandler openFiles;
        std::atomic<bool> toldStarting{false};  // logged once
    };

    // Sends one request, again while the first copy is not listening or
    // answers "starting", until `deadline`.
    Reply Ask(const std::string& request, std::chrono::steady_clock::time_point deadline);

    std::wstring m_mutexName;
    std::wstring m_windowClass;
    std::wstring m_windowTitle;
    bool m_activate = true;
    uint32_t m_timeoutMs = kDefaultTimeoutMs;
    std::vector<std::wstring> m_filesToHandOver;
    Reply m_lastReply = Reply::NotRaised;
    size_t m_filesLeftOut = 0;

    platform::FileLock m_lock;
    std::string m_socketPath;  // while listening
    std::unique_ptr<platform::LocalLineServer> m_server;
    std::shared_ptr<HandlerSlot> m_handler = std::make_shared<HandlerSlot>();
};

}  // namespace ShareCode
