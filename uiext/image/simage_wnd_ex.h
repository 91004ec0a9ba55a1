#pragma once

// SImageWndEx ("imgex"): an image control whose picture comes from a URL,
// downloaded on a worker thread of the control's own task manager (one
// worker, jobs in the order queued), or a local file as "file:///" + path.
// Until the picture is there, and under it, the control shows its skin as
// the kit's image control does.
//
//   "url"             every setting queues a new job; with
//                     "url_changeLoad" the same URL again does nothing; an
//                     empty URL drops the picture; a download follows at
//                     most three redirects, each to https
//   "url_toconn", "url_tosend", "url_torecv"   time-outs in ms (30000)
//   "url_retries"     tries per job (3)
//   "shape"           "none" or "circle" (a disc with transparent corners)
//   "wndShapeChange"  also clip the skin to that disc
//   "filter"          "none", "low", "medium", "high": smoothing of the
//                     scaled picture
//   "keepSkinRatio"   the skin keeps its proportions when it is shrunk
// Enumerated values are exact ("circle", not "Circle"); others fail the
// attribute (E_FAIL) and keep the old value.
//
// A finished download arrives at the host window as WM_IMAGE_LOADED with
// the control's SWND; the host calls OnHostImageLoaded, which repaints the
// control when it still exists. Destroying the control stops its jobs and
// waits for its worker; a transfer still waiting for the server gives up
// within about a second.

#include <memory>
#include <string>

#include "kit/ctrl/simage_wnd.h"
#include "uiext/image/casync_bitmap.h"
#include "uiext/image/cload_file.h"

namespace ShareCode {
class CMgrTask;
}

namespace kit {

class SImageWndEx : public SImageWnd {
    SOUI_CLASS_NAME(SImageWnd, L"imgex")

public:
    SImageWndEx();
    ~SImageWndEx() override;

    void SetUrl(const std::wstring& url);
    const std::wstring& GetUrl() const { return m_url; }
    ImageShape GetShape() const { return m_shape; }
    FilterLevel GetFilter() const { return m_filter; }
    // The picture shared with the download jobs.
    const std::shared_ptr<CASyncBitmap>& GetPicture() const { return m_picture; }

    // For a host's WM_IMAGE_LOADED: the control of `lParam` (an SWND)
    // repaints when it is still there. TRUE when it was.
    static BOOL OnHostImageLoaded(WPARAM wParam, LPARAM lParam);

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"url", OnAttrUrl)
        ATTR_CUSTOM(L"url_changeLoad", OnAttrChangeLoad)
        ATTR_INT(L"url_toconn", m_connectTimeoutMs, FALSE)
        ATTR_INT(L"url_tosend", m_sendTimeoutMs, FALSE)
        ATTR_INT(L"url_torecv", m_receiveTimeoutMs, FALSE)
        ATTR_INT(L"url_retries", m_tries, FALSE)
        ATTR_BOOL(L"keepSkinRatio", m_keepSkinRatio, TRUE)
        ATTR_BOOL(L"wndShapeChange", m_wndShapeChange, TRUE)
        ATTR_CUSTOM(L"shape", OnAttrShape)
        ATTR_CUSTOM(L"filter", OnAttrFilter)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MESSAGE_HANDLER_EX(WM_IMAGE_LOADED, OnImageLoaded)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnScaleChanged(int scale) override;
    void OnDestroy() override;
    LRESULT OnImageLoaded(UINT msg, WPARAM wParam, LPARAM lParam);
    HRESULT OnAttrUrl(const std::wstring& value, BOOL loading);
    HRESULT OnAttrChangeLoad(const std::wstring& value, BOOL loading);
    HRESULT OnAttrShape(const std::wstring& value, BOOL loading);
    HRESULT OnAttrFilter(const std::wstring& value, BOOL loading);
    // The skin at its proportions inside the client area.
    void DrawSkinKeepingRatio(IRenderTarget* rt, ISkinObj* skin);
    // Stops every job and waits for the worker.
    void StopJobs();

    std::wstring m_url;
    bool m_changeLoad = false;
    int m_connectTimeoutMs = 30000;
    int m_sendTimeoutMs = 30000;
    int m_receiveTimeoutMs = 30000;
    int m_tries = 3;
    bool m_keepSkinRatio = false;
    bool m_wndShapeChange = false;
    ImageShape m_shape = ImageShape::kNone;
    FilterLevel m_filter = FilterLevel::None;
    std::shared_ptr<CASyncBitmap> m_picture;
    std::unique_ptr<ShareCode::CMgrTask> m_tasks;
};

}  // namespace kit
