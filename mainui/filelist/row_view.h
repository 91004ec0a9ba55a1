#pragma once

// What one row panel of "lv_convert" shows for a row: the names of the
// panel's children (the row template's), and the view of a row computed
// from its fields alone, so the state table can be read without a window.
// ApplyRowView writes a view into a bound panel. UI thread only.

#include <cstdint>
#include <string>

#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"

namespace kit {
class SWindow;
}

namespace rowpanel {
// The template's only column.
inline constexpr const wchar_t* kColumn = L"col1";
inline constexpr const wchar_t* kGifInfo = L"win_gifinfo";
inline constexpr const wchar_t* kVideoInfo = L"win_videoinfo";
inline constexpr const wchar_t* kFormat = L"videoformat";  // in both info blocks
inline constexpr const wchar_t* kTime = L"videotime";      // in both info blocks
inline constexpr const wchar_t* kName = L"videoname";
inline constexpr const wchar_t* kSize = L"videosize";
inline constexpr const wchar_t* kToSize = L"videotosize";
inline constexpr const wchar_t* kThumb = L"img_lv";
inline constexpr const wchar_t* kArrow = L"img_arrow";
inline constexpr const wchar_t* kErrorTip = L"btn_errortip";
inline constexpr const wchar_t* kProgress = L"videoprogress";
inline constexpr const wchar_t* kProgressValue = L"progressvalue";
inline constexpr const wchar_t* kWait = L"video_wait";
inline constexpr const wchar_t* kProgressWin = L"win_lvprogresswin";
inline constexpr const wchar_t* kFrames = L"videoframe";
inline constexpr const wchar_t* kWidth = L"videowidth";
inline constexpr const wchar_t* kHeight = L"videohigh";
inline constexpr const wchar_t* kResolution = L"videodpi";
inline constexpr const wchar_t* kChannels = L"videocannel";
inline constexpr const wchar_t* kBitrate = L"videobitrate";
inline constexpr const wchar_t* kRemove = L"btn_lvremove";
inline constexpr const wchar_t* kOpenFolder = L"btn_openlvfile";
inline constexpr const wchar_t* kStartStop = L"btn_videostatus";
inline constexpr const wchar_t* kSettings = L"btn_compressset";
}  // namespace rowpanel

struct RowView {
    bool gif = false;  // which info block shows
    // Texts, labels translated, values as they are.
    std::wstring name, size, format, time;
    std::wstring frames, width, height;                  // GIF block
    std::wstring channels, resolution, bitrate, toSize;  // video block
    // Progress area: the bar and its value, or "Pending".
    bool progressShown = false;
    int progress = 0;
    std::wstring posSkin;
    std::wstring progressText;
    std::wstring progressClass;
    // Buttons. An empty skin leaves the start/stop button as it is.
    std::wstring statusSkin, statusTip;
    bool statusEnabled = true;
    bool openEnabled = false;
    bool errorShown = false;
    std::wstring errorTip;
};

// The view of `row` in `session` (kSessionVideo or kSessionGif); `param` is
// the row's settings entry, null when it has none yet.
RowView MakeRowView(const ItemFileList& row, const CompressParam* param, int32_t session);

// Writes the view into a panel built from the row template; children that
// are missing are skipped.
void ApplyRowView(kit::SWindow* panel, const RowView& view);
