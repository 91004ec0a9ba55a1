/*
 * Keeps one record per kit HWND shown through Qt: owner, class name, title, message-only flag and
 * its QtHostWidget, which message-only hosts never get. Every lookup by HWND goes through Find,
 * which destroys a record whose HWND is no longer a window, so any query may remove records.
 * Create and WindowHosts prune all dead records first. An owner is mirrored into Qt as the
 * window's transient parent.
 */
#include "kit/qt/host_registry.h"

#include <QString>
#include <QWindow>
#include <algorithm>

#include "kit/core/ui_thread.h"
#include "kit/msg/native_window.h"

namespace kit::qt {

struct QtHostRegistry::Host {
    HWND hwnd = nullptr;
    // The HWND of another recorded host, or null.
    HWND owner = nullptr;
    std::wstring className;
    std::wstring title;
    // Set when the owner given is HWND_MESSAGE.
    bool messageOnly = false;
    // Owned; released with deleteLater because a host often ends inside one
    // of its own event handlers.
    QPointer<QtHostWidget> widget;
};

namespace {

// The owner as the window system sees it (cosmetic where it ignores
// owners) and as the widget sees it.
void LinkTransientParent(QtHostWidget* widget, QtHostWidget* owner) {
    if (!widget) {
        return;
    }
    // Forces a native window so windowHandle() is not null when the transient parent is set.
    widget->createWinId();
    QWindow* parent = nullptr;
    if (owner) {
        owner->createWinId();
        parent = owner->windowHandle();
    }
    if (QWindow* window = widget->windowHandle()) {
        window->setTransientParent(parent);
    }
    widget->SetOwnerHost(owner);
    widget->WatchScreen();
}

}  // namespace

QtHostRegistry::QtHostRegistry() = default;

// Widgets are deleted at once here rather than with deleteLater, after being detached.
QtHostRegistry::~QtHostRegistry() {
    for (const auto& host : m_hosts) {
        if (host->widget) {
            host->widget->Detach();
            delete host->widget.data();
        }
    }
}

QtHostWidget* QtHostRegistry::Create(HWND hwnd, const SHostNativeParams& params) {
    KIT_ASSERT_UI_THREAD();
    Prune();
    // A duplicate or invalid HWND gets no record and a null result.
    if (!IsWindow(hwnd) || Find(hwnd)) {
        return nullptr;
    }
    auto host = std::make_unique<Host>();
    host->hwnd = hwnd;
    host->className = params.className;
    host->title = params.title;
    host->messageOnly = params.owner == HWND_MESSAGE;
    if (!host->messageOnly) {
        // An owner that is not a recorded host is dropped.
        host->owner = Find(params.owner) ? params.owner : nullptr;
        auto* widget = new QtHostWidget(hwnd, HostFlags::FromStyles(params.style, params.exStyle));
        host->widget = widget;
        widget->setWindowTitle(QString::fromStdWString(params.title));
        LinkTransientParent(widget, Widget(host->owner));
    }
    // Read before the record is moved into the list.
    QtHostWidget* widget = host->widget.data();
    m_hosts.push_back(std::move(host));
    if (widget) {
        // The kit asked for this place; it needs no report of it.
        widget->setGeometry(params.rect.left, params.rect.top, params.rect.Width(),
                            params.rect.Height());
    }
    return widget;
}

bool QtHostRegistry::Contains(HWND hwnd) {
    return Find(hwnd) != nullptr;
}

void QtHostRegistry::Release(Host& host) {
    if (QtHostWidget* widget = host.widget.data()) {
        widget->Detach();
        widget->hide();
        widget->deleteLater();
        // Cleared at once so lookups see no widget while the deletion is still pending.
        host.widget.clear();
    }
}

bool QtHostRegistry::Destroy(HWND hwnd) {
    KIT_ASSERT_UI_THREAD();
    const auto found = std::find_if(m_hosts.begin(), m_hosts.end(),
                                    [hwnd](const auto& host) { return host->hwnd == hwnd; });
    if (found == m_hosts.end()) {
        return false;
    }
    // The record leaves the list before Release, so the owner loop below and any nested lookup no
    // longer find it.
    std::unique_ptr<Host> host = std::move(*found);
    m_hosts.erase(found);
    Release(*host);
    // Owned windows outlive no owner here: they lose it, as the kit destroys
    // them itself when it needs to.
    for (const auto& other : m_hosts) {
        if (other->owner == hwnd) {
            other->owner = nullptr;
        }
    }
    return true;
}

// Handles are collected first because Destroy erases from m_hosts, which would break this loop.
void QtHostRegistry::Prune() {
    std::vector<HWND> dead;
    for (const auto& host : m_hosts) {
        if (!IsWindow(host->hwnd)) {
            dead.push_back(host->hwnd);
        }
    }
    for (const HWND hwnd : dead) {
        Destroy(hwnd);
    }
}

QtHostRegistry::Host* QtHostRegistry::Find(HWND hwnd) {
    if (!hwnd) {
        return nullptr;
    }
    for (const auto& host : m_hosts) {
        if (host->hwnd == hwnd) {
            if (!IsWindow(hwnd)) {
                // The loop is left right after Destroy, whose erase would invalidate its iterator.
                Destroy(hwnd);
                return nullptr;
            }
            return host.get();
        }
    }
    return nullptr;
}

QtHostWidget* QtHostRegistry::Widget(HWND hwnd) {
    Host* host = Find(hwnd);
    return host ? host->widget.data() : nullptr;
}

HWND QtHostRegistry::HwndOf(const QWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    // Records hold top-level widgets, so any child is mapped to its window first.
    const QWidget* window = widget->window();
    for (const auto& host : m_hosts) {
        if (host->widget.data() == window) {
            return IsWindow(host->hwnd) ? host->hwnd : nullptr;
        }
    }
    return nullptr;
}

bool QtHostRegistry::IsMessageOnly(HWND hwnd) {
    Host* host = Find(hwnd);
    return host && host->messageOnly;
}

HWND QtHostRegistry::Owner(HWND hwnd) {
    Host* host = Find(hwnd);
    // The owner goes through Find again so a dead owner reads as null and is pruned.
    if (!host || !Find(host->owner)) {
        return nullptr;
    }
    return host->owner;
}

bool QtHostRegistry::SetOwner(HWND hwnd, HWND owner) {
    Host* host = Find(hwnd);
    if (!host || host->messageOnly || owner == hwnd) {
        return false;
    }
    if (owner && !Find(owner)) {
        return false;
    }
    // An owner chain must not loop back to the window.
    for (HWND up = owner; up; up = Owner(up)) {
        if (up == hwnd) {
            return false;
        }
    }
    host->owner = owner;
    // A null owner gives a null widget, which clears the transient parent.
    LinkTransientParent(host->widget.data(), Widget(owner));
    return true;
}

std::wstring QtHostRegistry::ClassName(HWND hwnd) {
    Host* host = Find(hwnd);
    return host ? host->className : std::wstring();
}

std::wstring QtHostRegistry::Title(HWND hwnd) {
    Host* host = Find(hwnd);
    return host ? host->title : std::wstring();
}

bool QtHostRegistry::SetTitle(HWND hwnd, const std::wstring& title) {
    Host* host = Find(hwnd);
    if (!host) {
        return false;
    }
    host->title = title;
    if (host->widget) {
        host->widget->setWindowTitle(QString::fromStdWString(title));
    }
    return true;
}

// Only hosts with a widget are listed, so message-only hosts are left out.
std::vector<HWND> QtHostRegistry::WindowHosts() {
    Prune();
    std::vector<HWND> out;
    for (const auto& host : m_hosts) {
        if (host->widget) {
            out.push_back(host->hwnd);
        }
    }
    return out;
}

}  // namespace kit::qt
