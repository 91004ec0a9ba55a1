#pragma once

// Real host windows on the offscreen platform for backend tests: each host
// is a kit handle whose procedure records what reaches it, served by a
// QtHostWidget from the installed backend.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/msg/native_wnd.h"
#include "kit/qt/host_registry.h"
#include "kit/qt/qt_backend.h"
#include "tests/kit/qt/qt_test_support.h"

namespace kittest::qt {

struct Received {
    kit::UINT message = 0;
    kit::WPARAM wParam = 0;
    kit::LPARAM lParam = 0;
    friend bool operator==(const Received&, const Received&) = default;
};

inline void PrintTo(const Received& m, std::ostream* os) {
    *os << "{0x" << std::hex << m.message << ", 0x" << m.wParam << ", 0x" << m.lParam << std::dec
        << "}";
}

// A kit window that records its messages; `onMessage` may answer one
// (returning true) instead of the default procedure.
class RecordingWnd : public kit::SNativeWnd {
public:
    std::vector<Received> got;
    std::function<bool(kit::UINT, kit::WPARAM, kit::LPARAM, kit::LRESULT&)> onMessage;

    kit::BOOL ProcessWindowMessage(kit::HWND, kit::UINT msg, kit::WPARAM wp, kit::LPARAM lp,
                                   kit::LRESULT& result, kit::DWORD) override {
        got.push_back({msg, wp, lp});
        result = 0;
        return onMessage && onMessage(msg, wp, lp, result) ? kit::TRUE : kit::FALSE;
    }

    // The messages received in [first, last], in order.
    std::vector<Received> Between(kit::UINT first, kit::UINT last) const {
        std::vector<Received> out;
        for (const Received& m : got) {
            if (m.message >= first && m.message <= last) out.push_back(m);
        }
        return out;
    }
    int Count(kit::UINT message) const {
        int n = 0;
        for (const Received& m : got) n += m.message == message ? 1 : 0;
        return n;
    }
};

// Mouse, key and character messages: what input translation produces.
inline std::vector<Received> InputOf(const RecordingWnd& wnd) {
    std::vector<Received> out;
    for (const Received& m : wnd.got) {
        const bool mouse = m.message >= kit::WM_MOUSEFIRST && m.message <= kit::WM_MOUSELAST;
        const bool key = m.message >= kit::WM_KEYFIRST && m.message <= kit::WM_KEYLAST;
        if (mouse || key || m.message == kit::WM_MOUSELEAVE) out.push_back(m);
    }
    return out;
}

class HostFixture : public ::testing::Test {
protected:
    struct Host {
        std::unique_ptr<RecordingWnd> wnd;
        kit::qt::QtHostWidget* widget = nullptr;
        kit::HWND hwnd() const { return wnd->GetHwnd(); }
    };

    kit::qt::QtHostRegistry& Hosts() { return kit::qt::QtBackend::Current()->Hosts(); }

    // A host at `rect` (screen coordinates), hidden until shown.
    Host& MakeHost(const kit::CRect& rect, const std::wstring& title = L"host",
                   kit::DWORD style = 0, kit::DWORD exStyle = 0, kit::HWND owner = nullptr,
                   const std::wstring& className = L"KitQtTestHost") {
        auto host = std::make_unique<Host>();
        host->wnd = std::make_unique<RecordingWnd>();
        host->wnd->CreateNative(title.c_str(), style, exStyle);
        kit::SHostNativeParams params;
        params.className = className;
        params.title = title;
        params.owner = owner;
        params.style = style;
        params.exStyle = exStyle;
        params.rect = rect;
        host->widget = Hosts().Create(host->hwnd(), params);
        m_hosts.push_back(std::move(host));
        return *m_hosts.back();
    }

    Host& ShownHost(const kit::CRect& rect, const std::wstring& title = L"host") {
        Host& host = MakeHost(rect, title);
        host.widget->ShowCommand(kit::SW_SHOW);
        ProcessPending();
        host.wnd->got.clear();
        return host;
    }

    void TearDown() override {
        for (const auto& host : m_hosts) {
            Hosts().Destroy(host->hwnd());
        }
        m_hosts.clear();
        ProcessPending();
    }

    std::vector<std::unique_ptr<Host>> m_hosts;
};

}  // namespace kittest::qt
