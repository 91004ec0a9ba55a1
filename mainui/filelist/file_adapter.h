#pragma once

// FileAdapter: the adapter of the main window's file list "lv_convert". It
// owns the rows, each with its own CompressParam;
// maps each row to its panel (row_view.h) and runs the row buttons:
// settings, open folder and remove itself, start/stop through its owner,
// which hands it to the batch control. Everything of the window itself and
// every job goes through IFileListOwner.
//
// Rows come in analysed, from the add dialog (AppendRows). Threads: the UI
// thread; the add dialog's worker takes the list mutex around storing a
// thumbnail.
//
// Every change of the row count notifies the list at once, and every row
// handler checks its row index, so a panel never acts on a row that moved.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"
#include "mainui/filelist/file_list_owner.h"
#include "mainui/filelist/file_list_services.h"
#include "uiext/list/smc_list_view_ex.h"

class FileAdapter : public kit::SMcAdapterBaseEx {
public:
    // `list` may be null (no view: nothing is selected or shown).
    FileAdapter(kit::SMCListViewEx* list, IFileListOwner* owner,
                FileListServices services = FileListServices::System());
    ~FileAdapter() override;
    FileAdapter(const FileAdapter&) = delete;
    FileAdapter& operator=(const FileAdapter&) = delete;

    // --- the list's adapter ---
    int GetItemCount() override { return static_cast<int>(m_rows.size()); }
    void BindItemView(int position, kit::SWindow* item, kit::SXmlNode xmlTemplate) override;
    std::wstring GetColumnName(int iCol) const override;
    // Moves the selected rows (and their parameters) to `target`.
    bool MoveItems(int target, std::vector<int>& selection) override;

    // --- adding (add dialog) ---
    // UI thread: lists rows analysed elsewhere (the add dialog's), each
    // with its entry of `params` (same order; a row without one is dropped),
    // then selects the last row and shows the list page.
    void AppendRows(std::vector<ItemFileList::Ptr> rows, const std::vector<CompressParam>& params);
    // The source paths of the listed rows.
    std::set<std::wstring> ListedPaths() const;
    std::mutex& ListMutex() { return m_listMutex; }

    // --- removing ---
    // Removes row i and its entry (nothing past the end); the list is told.
    void RemoveItem(int i);
    void RemoveItemByPath(const std::wstring& path);
    // Refused with a tip while any job is held.
    void RemoveAll();

    // At close: has the owner stop the running rows.
    void StopAll();

    // --- settings of rows ---
    // Every row's record; a value out of its range changes nothing.
    void SetLevel(int32_t level);  // 0 and above
    void SetMethod(int32_t mode);  // 0 to 2
    // Each row's video rate: its level's share of its own source's rate.
    void SetBitrateByLevel();
    void SetScale(int32_t percent);  // above 9, GIF session only
    // Video session only: the source's own format, or mp4.
    void SetKeepFormat(bool keep);
    // Row i's record alone (nothing past the end), in the same ranges.
    void SetRowLevel(int i, int32_t level);
    void SetRowMethod(int i, int32_t mode);
    void SetRowBitrate(int i, int64_t bitsPerSecond);  // above 0
    void SetRowScale(int i, int32_t percent);
    // -1: every row's estimate from its entry; else `size` bytes for one row.
    void UpdateEstimates(int64_t size, int index);

    // --- row buttons (by row index; out of range does nothing) ---
    bool OnRowStartStop(int i);
    bool OnRowSettings(int i);
    bool OnRowOpenDir(int i);
    bool OnRowRemove(int i);
    // A key on row i in the list: Space or Enter is the start/stop button,
    // Delete the remove button, S the settings button, O the open-folder
    // button, each only where the button is enabled. True for these keys.
    bool OnRowKey(int i, kit::UINT vk);

    // The one-second refresh: tells the list about the rows whose state or
    // progress changed since the last call. False when there are no rows.
    bool RefreshChangedRows();
    void NotifyChanged() { notifyDataSetChanged(); }
    void NotifyInvalidated() { notifyDataSetInvalidated(); }

    ItemFileList* Row(int i) const;
    // Row i's record; null past the end or after its entry was removed.
    const CompressParam* Param(int i) const;
    std::wstring GetItemFolder(int i) const;
    // The recommended bit rate (bit/s) of a row of w x h at `videoKbps`.
    static int64_t RecommendedBitrate(int32_t width, int32_t height, int64_t videoKbps);

private:
    // A listed row and its own record.
    struct ListedRow {
        ItemFileList::Ptr row;
        std::optional<CompressParam> param;
    };

    // Calls `change` with every listed row that has a record.
    void ChangeEveryParam(const std::function<void(CompressParam&, const ItemFileList&)>& change);
    // Row i's record to change; null past the end.
    CompressParam* ParamToChange(int i);

    bool OnRowButton(kit::EventArgs* evt);
    int AskTip(const std::wstring& title, const std::vector<std::wstring>& lines,
               const std::wstring& okText, const std::wstring& noText);
    int32_t Session() const { return m_owner->Settings().sessiontype; }
    // Forgets the job of a row that leaves the list.
    void Forget(ItemFileList& row);
    void ShowThumbnail(kit::SWindow* panel, const ItemFileList& row);

    kit::SMCListViewEx* m_list;
    IFileListOwner* m_owner;
    FileListServices m_services;
    std::vector<ListedRow> m_rows;
    // What the refresh saw last, per row: state and progress.
    std::vector<std::pair<int32_t, int64_t>> m_seen;
    std::mutex m_listMutex;  // thumbnails
};
