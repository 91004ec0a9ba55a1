#pragma once

// CLoadFile: one download job of an image window, run on the window's task
// manager (CMgrTask) worker. It tries up to `tries` times, at once one after
// another and only while not stopped, to fetch the URL into the shared
// picture: a "file:///" URL (prefix in any case) is read from the local path
// after "file://" (the leading "/" stays), anything else is fetched with the
// HTTP client, connect time-out and total time-out in milliseconds. The
// client follows at most three redirects, each to an https address: image
// hosts move pictures behind redirects, but a server's answer must never
// lead to plain http or a local file; one redirect more fails the try.
//
// A stored picture is announced by posting WM_IMAGE_LOADED to the host
// window with the control's kit handle (SWND) in lParam; the host hands it to
// the control if that still exists. Bytes that are no image end the job
// without another try and without the post. Stop (any thread) ends a
// transfer that is waiting for the server within about a second, so a stuck
// download never holds up the window's destruction.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/threads/task_manager.h"
#include "kit/core/winshim.h"
#include "uiext/image/casync_bitmap.h"

namespace kit {

inline constexpr UINT WM_IMAGE_LOADED = 11025;

struct SLoadFileParams {
    std::wstring url;
    HWND host = nullptr;
    SWND control = 0;
    int connectTimeoutMs = 3000;
    int sendTimeoutMs = 3000;
    int receiveTimeoutMs = 3000;
    int tries = 3;
    std::string caFile;  // trusted certificates; empty: the system's
};

class CLoadFile : public ShareCode::ITask {
public:
    static constexpr long kMaxRedirects = 3;

    CLoadFile(SLoadFileParams params, std::shared_ptr<CASyncBitmap> picture);

    bool Run(std::thread::id worker) override;
    bool Stop() override;
    bool IsStopped() const { return m_stop; }

    // The local path of a "file:///" URL (prefix in any case), or empty when
    // the URL is not one.
    static std::wstring LocalPathOf(const std::wstring& url);

private:
    ImageLoadResult LoadOnce();
    ImageLoadResult LoadByHttpClient();

    const SLoadFileParams m_params;
    std::shared_ptr<CASyncBitmap> m_picture;
    std::atomic<bool> m_stop{false};
};

}  // namespace kit
