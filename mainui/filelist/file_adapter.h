#pragma once

// FileAdapter: the adapter of the main window's file list "lv_convert". It
// owns the rows, each with its own CompressParam, and the analysis front;
// maps each row to its panel (row_view.h) and runs the row buttons:
// settings, open folder and remove itself, start/stop through its owner,
// which hands it to the batch control. Everything of the window itself and
// every job goes through IFileListOwner.
//
// Threads: AddFile and RemoveRow of added rows run on the add dialog's
// worker; added rows wait aside (not shown, not counted) until the UI
// thread commits them together with their parameters (CommitAdded) or
// drops them (DiscardAdded). Everything else runs on the UI thread.
//
// Every change of the row count notifies the list at once, and every row
// handler checks its row index, so a panel never acts on a row that moved.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/rows/file_analy_queue.h"
#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"
#include "mainui/filelist/file_list_owner.h"
#include "mainui/filelist/file_list_services.h"
#include "uiext/list/smc_list_view_ex.h"

class IVoAnalyCallBack;

class FileAdapter : public kit::SMcAdapterBaseEx {
public:
    // Result codes of AddFile.
    static constexpr int kAddUsable = 0;
    static constexpr int kAddUnusable = 1;
    static constexpr int kAddDuplicate = 2;
    static constexpr int kAddConvertFailed = 3;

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
    // Worker: a new row for `path` unless it is listed (code 2, no row);
    // analysed now; kept aside whatever its code. True.
    bool AddFile(const std::wstring& path, int& code, ItemFileList*& row,
                 IVoAnalyCallBack* callback);
    // Any thread: forgets an added row (codes 1 and 3); UI thread also a listed one.
    void RemoveRow(ItemFileList* row);
    // UI thread, after the dialog: the rows kept aside, in order.
    std::vector<ItemFileList*> AddedRows() const;
    // Lists the rows kept aside, each with its entry of `params` (same
    // order, same count; rows without one are dropped), then selects the
    // last row and shows the list page.
    void CommitAdded(const std::vector<CompressParam>& params);
    // Drops the rows kept aside (a dialog ended without confirmation).
    void DiscardAdded();
    // UI thread: lists rows analysed elsewhere (the add dialog's), each
    // with its entry of `params` (same order; a row without one is dropped),
    // then selects the last row and shows the list page.
    void AppendRows(std::vector<ItemFileList::Ptr> rows, const std::vector<CompressParam>& params);
    // The source paths of the listed rows.
    std::set<std::wstring> ListedPaths() const;
    void LockList() { m_listMutex.lock(); }
    void UnlockList() { m_listMutex.unlock(); }
    std::mutex& ListMutex() { return m_listMutex; }
    void StopCurrentAnalysis() { m_analysis.StopCurrent(); }

    // --- removing ---
    // Removes row i and its entry (nothing past the end); the list is told.
    void RemoveItem(int i);
    void RemoveItemByPath(const std::wstring& path);
    // Refused with a tip while any job is held.
    void RemoveAll();

    // At close: clears the analysis and has the owner stop the running rows.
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
    // Frees the path and the analysis of a row that leaves the list.
    void Forget(ItemFileList& row);
    void ShowThumbnail(kit::SWindow* panel, const ItemFileList& row);

    kit::SMCListViewEx* m_list;
    IFileListOwner* m_owner;
    FileListServices m_services;
    std::vector<ListedRow> m_rows;
    // What the refresh saw last, per row: state and progress.
    std::vector<std::pair<int32_t, int64_t>> m_seen;
    std::mutex m_listMutex;         // thumbnails
    mutable std::mutex m_addMutex;  // path map and added rows
    std::map<std::wstring, bool> m_paths;
    std::vector<ItemFileList::Ptr> m_added;
    FileAnalyQueue m_analysis;
};
