/*
 * Drives an SImageWndEx. SetUrl primes the shared picture and queues a CLoadFile job on the
 * control's task manager, and the job posts to the host window once a picture is stored.
 * OnHostImageLoaded forwards that post to the control, and OnPaint draws the skin with the picture
 * over it. After StopJobs destroys the manager, SetUrl queues nothing.
 */
#include "uiext/image/simage_wnd_ex.h"

#include <algorithm>
#include <atomic>

#include "base/threads/task_manager.h"
#include "kit/app/application.h"
#include "kit/skin/skin_obj.h"

namespace kit {

namespace {

// Job ids of every image window; each SetUrl queues a new one.
std::atomic<int> g_nextJobId{0};

// Maps the text of "shape" (and, below, "filter") to enum values; text not listed fails ParseEnum.
constexpr attr::EnumEntry kShapes[] = {
    {L"none", static_cast<int>(ImageShape::kNone)},
    {L"circle", static_cast<int>(ImageShape::kCircle)},
};

constexpr attr::EnumEntry kFilters[] = {
    {L"none", static_cast<int>(FilterLevel::None)},
    {L"low", static_cast<int>(FilterLevel::Low)},
    {L"medium", static_cast<int>(FilterLevel::Medium)},
    {L"high", static_cast<int>(FilterLevel::High)},
};

IRenderFactory* AppRenderFactory() {
    // Without an application the picture gets a null factory, and every load then fails.
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetRenderFactory() : nullptr;
}

}  // namespace

SImageWndEx::SImageWndEx()
    : m_picture(std::make_shared<CASyncBitmap>(AppRenderFactory())),
      m_tasks(std::make_unique<ShareCode::CMgrTask>(1)) {}

SImageWndEx::~SImageWndEx() {
    StopJobs();
}

// Resetting a null pointer does nothing, so the destructor may call this again after OnDestroy.
void SImageWndEx::StopJobs() {
    // The manager's destructor stops every job and joins its worker.
    m_tasks.reset();
}

void SImageWndEx::OnDestroy() {
    // Jobs stop and the worker is joined before the base class tears the window down.
    StopJobs();
    SImageWnd::OnDestroy();
}

void SImageWndEx::SetUrl(const std::wstring& url) {
    // With url_changeLoad off, the same URL loads again. Earlier jobs are not stopped; they run
    // first.
    if (m_changeLoad && url == m_url) return;
    if (!m_tasks) return;  // destroyed
    // An empty URL invalidates the picture, dropping it, and any other URL makes it valid again.
    // The job queued for an empty URL fails each try without a transfer.
    m_picture->SetValid(!url.empty());
    // The shape reaches the picture only here, so a later "shape" change takes effect with the
    // next SetUrl.
    m_picture->SetShape(m_shape);
    SLoadFileParams params;
    params.url = url;
    ISwndContainer* container = GetContainer();
    params.host = container ? container->GetHostHwnd() : nullptr;
    params.control = GetSwnd();
    params.connectTimeoutMs = m_connectTimeoutMs;
    params.sendTimeoutMs = m_sendTimeoutMs;
    params.receiveTimeoutMs = m_receiveTimeoutMs;
    params.tries = m_tries;
    m_url = url;
    m_tasks->AddTask(std::to_wstring(++g_nextJobId),
                     std::make_shared<CLoadFile>(std::move(params), m_picture));
    // A dropped picture shows the skin again.
    if (url.empty()) Invalidate();
}

BOOL SImageWndEx::OnHostImageLoaded(WPARAM wParam, LPARAM lParam) {
    SWindow* window = SWindowMgr::GetWindow(static_cast<SWND>(lParam));
    // FALSE when the SWND no longer names a window, or names one of another class.
    if (!window || !window->IsClass(GetClassName())) return FALSE;
    window->SendSwndMessage(WM_IMAGE_LOADED, wParam, lParam);
    return TRUE;
}

LRESULT SImageWndEx::OnImageLoaded(UINT, WPARAM, LPARAM) {
    Invalidate();
    return 0;
}

HRESULT SImageWndEx::OnAttrUrl(const std::wstring& value, BOOL) {
    SetUrl(value);
    return S_FALSE;
}

HRESULT SImageWndEx::OnAttrChangeLoad(const std::wstring& value, BOOL) {
    const auto number = attr::ParseInt(value);
    // A non-number is E_INVALIDARG; any non-zero number turns the check on.
    if (!number) return E_INVALIDARG;
    m_changeLoad = *number != 0;
    return S_FALSE;
}

HRESULT SImageWndEx::OnAttrShape(const std::wstring& value, BOOL loading) {
    const auto shape = attr::ParseEnum(value, kShapes);
    if (!shape) return E_FAIL;
    m_shape = static_cast<ImageShape>(*shape);
    if (!loading) Invalidate();
    return S_FALSE;
}

HRESULT SImageWndEx::OnAttrFilter(const std::wstring& value, BOOL loading) {
    const auto filter = attr::ParseEnum(value, kFilters);
    if (!filter) return E_FAIL;
    m_filter = static_cast<FilterLevel>(*filter);
    if (!loading) Invalidate();
    return S_FALSE;
}

void SImageWndEx::OnScaleChanged(int scale) {
    SImageWnd::OnScaleChanged(scale);
    // Reloads at the new scale; with url_changeLoad set, the unchanged URL returns early and
    // nothing reloads.
    SetUrl(m_url);
}

void SImageWndEx::DrawSkinKeepingRatio(IRenderTarget* rt, ISkinObj* skin) {
    const CRect client = GetClientRect();
    const CSize size = skin->GetSkinSize();
    if (size.cx <= 0 || size.cy <= 0) return;
    int w = size.cx;
    int h = size.cy;
    // Shrunk to the client area at its proportions; when the area is large
    // enough the skin keeps its own size.
    if (client.Width() < w || client.Height() < h) {
        // A 200x100 skin in a 300x40 area is first 300x150, too tall. It becomes 80x40 and sits
        // 110 from the left.
        const double ratio = static_cast<double>(size.cx) / size.cy;
        w = client.Width();
        h = static_cast<int>(w / ratio);
        if (h > client.Height()) {
            h = client.Height();
            w = static_cast<int>(h * ratio);
        }
    }
    const int left = client.left + (client.Width() - w) / 2;
    const int top = client.top + (client.Height() - h) / 2;
    skin->DrawByIndex(rt, CRect(left, top, left + w, top + h), GetIcon(), GetStyle().GetAlpha());
}

void SImageWndEx::OnPaint(IRenderTarget* rt) {
    const CRect client = GetClientRect();
    const bool clipped = m_wndShapeChange && m_shape == ImageShape::kCircle;
    // Radii of half the width and height turn the rounded rectangle into the inscribed ellipse.
    if (clipped) rt->PushClipRoundRect(client, CSize(client.Width() / 2, client.Height() / 2));

    ISkinObj* skin = GetSkin();
    if (m_keepSkinRatio && skin) {
        DrawSkinKeepingRatio(rt, skin);
    } else {
        SImageWnd::OnPaint(rt);
    }

    // The picture is drawn over the skin, filling the client area by the tile mode.
    if (SAutoRefPtr<IBitmap> picture = m_picture->GetImage(); picture && !picture->IsEmpty()) {
        const ExpandMode mode = m_tile == kTile      ? ExpandMode::Tile
                                : m_tile == kNatural ? ExpandMode::Natural
                                                     : ExpandMode::Stretch;
        rt->DrawBitmapEx(client, picture.get(), CRect(CPoint(0, 0), picture->Size()), mode, 0xFF,
                         m_filter);
    }
    if (clipped) rt->PopClip();
}

}  // namespace kit
