#pragma once

// The Qt side of every kit host on the UI thread: which QWidget serves which
// handle, with the class name, title and owner the window manager calls
// answer from. Message-only hosts have no widget: their handle takes posts,
// sends and timers, and window searches do not see them. A host whose kit
// handle has died is dropped the next time the registry looks at it.

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/geometry.h"
#include "kit/host/host_backend.h"
#include "kit/qt/host_widget.h"

namespace kit::qt {

class QtHostRegistry {
public:
    QtHostRegistry();
    ~QtHostRegistry();
    QtHostRegistry(const QtHostRegistry&) = delete;
    QtHostRegistry& operator=(const QtHostRegistry&) = delete;

    // The widget of a new host for the live kit handle `hwnd` (hidden, at
    // params.rect), or null for a message-only host (owner HWND_MESSAGE) and
    // when the handle is dead or taken.
    QtHostWidget* Create(HWND hwnd, const SHostNativeParams& params);
    bool Contains(HWND hwnd);
    // Hides and releases the widget; its messages stop at once.
    bool Destroy(HWND hwnd);

    QtHostWidget* Widget(HWND hwnd);
    // The host whose widget is `widget` (or contains it).
    HWND HwndOf(const QWidget* widget);
    bool IsMessageOnly(HWND hwnd);

    HWND Owner(HWND hwnd);
    bool SetOwner(HWND hwnd, HWND owner);
    std::wstring ClassName(HWND hwnd);
    std::wstring Title(HWND hwnd);
    bool SetTitle(HWND hwnd, const std::wstring& title);

    // Live hosts with a widget, oldest first.
    std::vector<HWND> WindowHosts();

private:
    struct Host;
    Host* Find(HWND hwnd);
    void Prune();
    void Release(Host& host);

    std::vector<std::unique_ptr<Host>> m_hosts;
};

}  // namespace kit::qt
