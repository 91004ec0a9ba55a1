#pragma once

// The kit's host backend (kit/host/host_backend.h) over Qt: each SHostWnd
// gets a QtHostWidget, whose back buffer the host paints through a
// QtRenderTarget sent with WM_PAINT. A host owned by HWND_MESSAGE gets no
// widget: its handle takes messages and timers, and nothing shows.

#include "kit/host/host_backend.h"

namespace kit::qt {

class QtHostRegistry;

class QtHostBackend : public IHostBackend {
public:
    explicit QtHostBackend(QtHostRegistry& hosts);

    std::unique_ptr<IHostNative> CreateNative(HWND hwnd, const SHostNativeParams& params) override;
    HWND GetActiveWindow() override;
    CPoint GetCursorPos() override;
    bool IsKeyDown(UINT vk) override;

private:
    QtHostRegistry& m_hosts;
};

}  // namespace kit::qt
