#pragma once

// Keeps a second copy of the program from running. The first copy takes a
// lock file named after the mutex name in the runtime folder (the system
// frees it when that copy ends, however it ends) and listens on a local
// socket of the same name. A later copy finds the lock taken, asks the first
// copy there to raise its main window (handing over the files it was given
// to open), and reports that it is not the first.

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

    // Raises this copy's main window; true when it did. Called on the
    // listener's own thread, so it should hand the work to the UI thread.
    using ActivateHandler = std::function<bool()>;
    // Takes files a later copy was given and raises the main window; true
    // when it did. Called on the listener's own thread, like the above.
    using OpenFilesHandler = std::function<bool(std::vector<std::wstring> files)>;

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
    // (in requests of bounded size), trying every 100 ms until it answers
    // or the time-out has passed (a time-out of 0 tries once). True when it
    // says it did.
    bool ActivateFirstInstance();

    // The lock file and socket paths of the current name; empty without a
    // runtime folder or a name.
    std::string LockPath() const;
    std::string SocketPath() const;

private:
    struct HandlerSlot {
        std::mutex mutex;
        ActivateHandler handler;
        OpenFilesHandler openFiles;
    };

    // Sends one request, retrying the connection until the time-out; true
    // when the answer is "raised".
    bool Ask(const std::string& request);

    std::wstring m_mutexName;
    std::wstring m_windowClass;
    std::wstring m_windowTitle;
    bool m_activate = true;
    uint32_t m_timeoutMs = kDefaultTimeoutMs;
    std::vector<std::wstring> m_filesToHandOver;

    platform::FileLock m_lock;
    std::string m_socketPath;  // while listening
    std::unique_ptr<platform::LocalLineServer> m_server;
    std::shared_ptr<HandlerSlot> m_handler = std::make_shared<HandlerSlot>();
};

}  // namespace ShareCode
