/*
 * Keeps the file list's rows in m_rows, each a row pointer paired with an optional CompressParam,
 * and acts as the list control's adapter. It binds panels, moves rows, adds them and removes them.
 * The whole-list setters and the per-row setters range-check their value, then change only the
 * params that exist. Row buttons and keys both reach the same OnRow handlers, with the index read
 * from the panel's user data or passed in. Modal tips and the settings dialog come through
 * m_services, while jobs, busy state and the list page go through m_owner. m_seen caches each
 * row's state and progress so that RefreshChangedRows redraws only changed rows, and every reorder
 * or removal clears it.
 */
#include "mainui/filelist/file_adapter.h"

#include <algorithm>

#include "app/formats/output_formats.h"
#include "app/lang/tr.h"
#include "app/output/path_pieces.h"
#include "app/output/size_text.h"
#include "app/rows/row_estimate.h"
#include "base/text/text_format.h"
#include "kit/ctrl/simage_wnd.h"
#include "kit/skin/skin_imglist.h"
#include "mainui/analysis/row_thumbnail.h"
#include "mainui/filelist/row_view.h"

using namespace kit;

namespace {

// Any non-negative level passes; there is no upper bound here.
bool IsLevel(int32_t level) {
    return level >= 0;
}
// Only 0, 1 and 2 pass; for example, 3 or -1 leave params unchanged.
bool IsMethod(int32_t mode) {
    return mode >= 0 && mode <= 2;
}
// Below 10 % a GIF would hardly show anything.
bool IsScale(int32_t percent) {
    // 10 passes and 9 does not.
    return percent > 9;
}

}  // namespace

// Each service the caller left empty takes System()'s member; the ones given are kept as they are.
FileAdapter::FileAdapter(SMCListViewEx* list, IFileListOwner* owner, FileListServices services)
    : m_list(list), m_owner(owner), m_services(std::move(services)) {
    // Members a caller left empty are the program's own.
    const FileListServices system = FileListServices::System();
    if (!m_services.askTip) m_services.askTip = system.askTip;
    if (!m_services.revealFile) m_services.revealFile = system.revealFile;
    if (!m_services.editRowSettings) m_services.editRowSettings = system.editRowSettings;
}

FileAdapter::~FileAdapter() {
    // The rows go while the list mutex still exists.
    m_rows.clear();
}

// --- the list's adapter ---

void FileAdapter::BindItemView(int position, SWindow* item, SXmlNode xmlTemplate) {
    // Out-of-range positions leave the panel untouched, and a recycled panel is built from the
    // template only while it has no children.
    if (position < 0 || position >= GetItemCount()) return;
    if (item->GetChildrenCount() == 0) item->InitFromXml(xmlTemplate);
    // The position is stored on the panel root, and OnRowButton walks up from a button to read it,
    // so it is rewritten on every bind.
    item->SetUserData(static_cast<ULONG_PTR>(position));
    for (const wchar_t* name :
         {rowpanel::kRemove, rowpanel::kOpenFolder, rowpanel::kStartStop, rowpanel::kSettings}) {
        // The same member subscribes once however often the panel is bound.
        if (SWindow* button = item->FindChildByName(name)) {
            button->subscribeEvent(EVT_CMD, Subscriber(&FileAdapter::OnRowButton, this));
        }
    }
    // The range was checked above, so the vector is indexed directly.
    const ItemFileList& row = *m_rows[static_cast<size_t>(position)].row;
    ApplyRowView(item, MakeRowView(row, Param(position), Session()));
    ShowThumbnail(item, row);
}

void FileAdapter::ShowThumbnail(SWindow* panel, const ItemFileList& row) {
    auto* image = panel->FindChildByName2<SImageWnd>(rowpanel::kThumb);
    if (!image) return;
    // The add dialog's worker stores it (mainui/analysis/row_thumbnail.h).
    SAutoRefPtr<IBitmap> picture;
    {
        // Only reading the reference happens under m_listMutex; the skin is built after the lock
        // is released.
        const std::lock_guard<std::mutex> lock(m_listMutex);
        picture = RowThumbnail(row);
    }
    if (!picture) {
        image->SetSkin(nullptr);  // a recycled panel may show another row's
        return;
    }
    auto skin = SAutoRefPtr<SSkinImgList>::Adopt(new SSkinImgList());
    skin->SetImage(picture);
    image->SetSkin(skin, 0);
}

std::wstring FileAdapter::GetColumnName(int iCol) const {
    // Columns are counted from one: iCol 0 gives "col1".
    return ShareCode::StringFormat(L"col%d", iCol + 1);
}

bool FileAdapter::MoveItems(int target, std::vector<int>& selection) {
    // An empty list moves nothing but still reports success.
    if (m_rows.empty()) return true;
    std::vector<int> sorted = selection;
    std::sort(sorted.begin(), sorted.end());
    const int count = GetItemCount();
    std::vector<ListedRow> moved;
    int before = 0;
    int taken = 0;
    // Trace with rows A B C D E, selection {1, 3} and target 4. B is taken at 1, which gives
    // before=1. D is then taken at 3-1=2, and since 3+1 is not below 4 it is not counted. t =
    // clamp(3, 0, 3) = 3, so the list becomes A C E B D.
    for (int c : sorted) {
        const int at = c - taken;
        // Negative or stale indexes are skipped, and each later index is shifted down by the rows
        // already taken out.
        if (c < 0 || at < 0 || at >= static_cast<int>(m_rows.size())) continue;
        moved.push_back(std::move(m_rows[static_cast<size_t>(at)]));
        m_rows.erase(m_rows.begin() + at);
        ++taken;
        if (c + 1 < target) ++before;
    }
    // The clamp keeps an over-large target at the end of the remaining rows.
    const int t = std::clamp(target - before, 0, static_cast<int>(m_rows.size()));
    m_rows.insert(m_rows.begin() + t, std::make_move_iterator(moved.begin()),
                  std::make_move_iterator(moved.end()));
    int next = t;
    for (int& entry : selection) {
        // In-range entries get t, t+1, … in the order selection holds them; out-of-range entries
        // stay as they were.
        if (entry >= 0 && entry < count) entry = next++;
    }
    // The indexes shifted, so the next refresh rebuilds the cache and redraws every row.
    m_seen.clear();
    return true;
}

// --- adding ---

void FileAdapter::AppendRows(std::vector<ItemFileList::Ptr> rows,
                             const std::vector<CompressParam>& params) {
    // Rows and params pair up by index, and the extra items of the longer vector are dropped.
    for (size_t i = 0; i < rows.size() && i < params.size(); ++i) {
        m_rows.push_back({std::move(rows[i]), params[i]});
    }
    notifyDataSetChanged();
    // The last appended row becomes the selection.
    if (m_list && !m_rows.empty()) m_list->SetSel(GetItemCount() - 1, TRUE);
    if (!m_rows.empty()) m_owner->ShowListPage(true);
}

std::set<std::wstring> FileAdapter::ListedPaths() const {
    std::set<std::wstring> paths;
    // A set is used, so duplicate source paths count once.
    for (const ListedRow& listed : m_rows) paths.insert(listed.row->Text(ItemFileList::SourcePath));
    return paths;
}

// --- removing ---

void FileAdapter::Forget(ItemFileList& row) {
    // The owner drops the row's job.
    m_owner->ForgetRowJob(row);
}

void FileAdapter::RemoveItem(int i) {
    if (i < 0 || i >= GetItemCount()) return;
    const auto at = m_rows.begin() + i;
    // The owner is told while the row is still in m_rows.
    Forget(*at->row);
    m_rows.erase(at);
    m_seen.clear();
    // Both caches are index based, so both are emptied.
    m_selection.clear();
    // At once: bound panels must not keep the old indexes.
    notifyDataSetChanged();
}

void FileAdapter::RemoveItemByPath(const std::wstring& path) {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // Only the first row with that source path is removed.
        if (m_rows[i].row->Text(ItemFileList::SourcePath) == path) {
            RemoveItem(static_cast<int>(i));
            return;
        }
    }
}

void FileAdapter::RemoveAll() {
    // While the owner is busy nothing is removed, and the tip has an OK button only.
    if (m_owner->IsBusy()) {
        AskTip(L"删除提醒", {Tr(L"任务还在工作中，请结束所有任务后再进行删除！")}, Tr(L"确认"),
               L"");
        return;
    }
    // Every row's job is forgotten before the rows are cleared.
    for (ListedRow& listed : m_rows) Forget(*listed.row);
    m_rows.clear();
    m_seen.clear();
    m_selection.clear();
    m_owner->ShowListPage(false);
    notifyDataSetChanged();
}

void FileAdapter::StopAll() {
    // Stopping is the owner's work; the list is only told to redraw.
    m_owner->StopRunningRows();
    notifyDataSetInvalidated();
}

int FileAdapter::AskTip(const std::wstring& title, const std::vector<std::wstring>& lines,
                        const std::wstring& okText, const std::wstring& noText) {
    // Only the title is translated here, because callers pass the lines and button texts through
    // Tr already.
    TipRequest request{Tr(title), lines, okText, noText};
    // Without an askTip service the answer is 0, which OnRowRemove treats as a refusal.
    return m_services.askTip ? m_services.askTip(request) : 0;
}

// --- settings of rows ---

void FileAdapter::ChangeEveryParam(
    const std::function<void(CompressParam&, const ItemFileList&)>& change) {
    for (ListedRow& listed : m_rows) {
        // Rows without a param are skipped by every whole-list setter.
        if (listed.param) change(*listed.param, *listed.row);
    }
}

CompressParam* FileAdapter::ParamToChange(int i) {
    if (i < 0 || i >= GetItemCount()) return nullptr;
    auto& param = m_rows[static_cast<size_t>(i)].param;
    // Returns null for a bad index or for a row without a param, so the per-row setters then do
    // nothing.
    return param ? &*param : nullptr;
}

void FileAdapter::SetLevel(int32_t level) {
    if (!IsLevel(level)) return;
    ChangeEveryParam([level](CompressParam& p, const ItemFileList&) { p.compresslevel = level; });
}

void FileAdapter::SetMethod(int32_t mode) {
    if (!IsMethod(mode)) return;
    ChangeEveryParam([mode](CompressParam& p, const ItemFileList&) { p.cmode = mode; });
}

void FileAdapter::SetBitrateByLevel() {
    ChangeEveryParam([](CompressParam& p, const ItemFileList& row) {
        // The bitrate comes from each row's current level, so running this after SetLevel uses the
        // new level.
        p.bitrate = LevelVideoKbps(row.GetFacts().videoBitRate, p.compresslevel);
    });
}

void FileAdapter::SetScale(int32_t percent) {
    // Scale applies only in the GIF session; elsewhere the call is ignored.
    if (!IsScale(percent) || Session() != kSessionGif) return;
    ChangeEveryParam([percent](CompressParam& p, const ItemFileList&) { p.pixscale = percent; });
}

void FileAdapter::SetKeepFormat(bool keep) {
    if (Session() != kSessionVideo) return;
    // Keeping stores an empty format; otherwise the default output format's name is stored. This
    // happens in the video session only.
    const std::wstring format = keep ? L"" : std::wstring(DefaultOutputFormat().name);
    ChangeEveryParam([&format](CompressParam& p, const ItemFileList&) { p.format = format; });
}

void FileAdapter::SetRowLevel(int i, int32_t level) {
    CompressParam* p = ParamToChange(i);
    if (p && IsLevel(level)) p->compresslevel = level;
}

void FileAdapter::SetRowMethod(int i, int32_t mode) {
    CompressParam* p = ParamToChange(i);
    if (p && IsMethod(mode)) p->cmode = mode;
}

void FileAdapter::SetRowBitrate(int i, int64_t bitsPerSecond) {
    CompressParam* p = ParamToChange(i);
    // The value is divided down to thousands, so 1,400,000 stores 1400; zero or a negative value
    // is ignored.
    if (p && bitsPerSecond > 0) p->bitrate = bitsPerSecond / 1000;
}

void FileAdapter::SetRowScale(int i, int32_t percent) {
    CompressParam* p = ParamToChange(i);
    if (p && IsScale(percent) && Session() == kSessionGif) p->pixscale = percent;
}

void FileAdapter::UpdateEstimates(int64_t size, int index) {
    // Index -1 recomputes every row from its facts and bitrate and ignores size. For example,
    // index 2 writes size into row 2 only, with a negative size written as 0.
    if (index == -1) {
        for (ListedRow& listed : m_rows) {
            if (!listed.param) continue;
            FormatFileSize(EstimateRowBytes(listed.row->GetFacts(), listed.param->bitrate),
                           listed.param->sizetext);
        }
    } else if (index >= 0 && index < GetItemCount()) {
        if (auto& param = m_rows[static_cast<size_t>(index)].param) {
            FormatFileSize(size < 0 ? 0 : size, param->sizetext);
        }
    }
    // The list is notified in every case, including an unknown index.
    notifyDataSetChanged();
}

// --- row buttons ---

bool FileAdapter::OnRowButton(EventArgs* evt) {
    auto* sender = dynamic_cast<SWindow*>(evt->Sender());
    if (!sender) return false;
    SWindow* root = sender;
    while (root->GetParent()) root = root->GetParent();
    const int i = static_cast<int>(root->GetUserData());
    const std::wstring& name = evt->NameFrom();
    if (name == rowpanel::kStartStop) {
        OnRowStartStop(i);
    } else if (name == rowpanel::kSettings) {
        OnRowSettings(i);
    } else if (name == rowpanel::kOpenFolder) {
        OnRowOpenDir(i);
    } else if (name == rowpanel::kRemove) {
        OnRowRemove(i);
    }
    // Any command from these buttons counts as handled, whether or not its name matched.
    return true;
}

bool FileAdapter::OnRowKey(int i, UINT vk) {
    const ItemFileList* row = Row(i);
    if (!row) return false;
    // The keys do what the row's buttons do, where the row enables them.
    const RowView view = MakeRowView(*row, Param(i), Session());
    switch (vk) {
        case VK_SPACE:
        case VK_RETURN:
            if (view.statusEnabled) OnRowStartStop(i);
            return true;
        case VK_DELETE:
            // The next row takes the removed one's place for the next key.
            if (OnRowRemove(i) && m_list && !m_rows.empty()) {
                // For example, with five rows and Delete on index 4, four rows remain and min(4,
                // 3) selects index 3.
                m_list->SetSel(std::min(i, GetItemCount() - 1), TRUE);
            }
            return true;
        // 'S' opens the settings without an enabled check.
        case 'S':
            OnRowSettings(i);
            return true;
        case 'O':
            if (view.openEnabled) OnRowOpenDir(i);
            return true;
        default:
            return false;
    }
}

bool FileAdapter::OnRowStartStop(int i) {
    ItemFileList* row = Row(i);
    if (!row) return false;
    // The owner starts or stops the row, and it may ask questions modally.
    const bool done = m_owner->StartOrStopRow(*row, Param(i));
    // A tip may have been open meanwhile: only the row asked about is redrawn.
    if (Row(i) == row) notifyItemDataChanged(i);
    return done;
}

int64_t FileAdapter::RecommendedBitrate(int32_t width, int32_t height, int64_t videoKbps) {
    // For 1920×1080 at 2000 kbps, recommended is 2,073,600 and source is 2,000,000. Since source
    // is lower, the result is 2,000,000/10*7 = 1,400,000, already a whole thousand.
    int64_t recommended = static_cast<int64_t>(width) * height;
    const int64_t source = videoKbps * 1000;
    // This only ever lowers the value: a source below width×height gets 70 % of the source,
    // rounded down to whole thousands.
    if (source < recommended) recommended = (source / 10 * 7) / 1000 * 1000;
    return recommended;
}

bool FileAdapter::OnRowSettings(int i) {
    ItemFileList* row = Row(i);
    const CompressParam* param = Param(i);
    if (!row || !param || !m_services.editRowSettings) return false;
    const int32_t session = Session();
    const ItemFileList::Facts facts = row->GetFacts();
    RowSettingsResult result;
    const int64_t recommended =
        session == kSessionGif ? 0
                               : RecommendedBitrate(facts.width, facts.height, facts.videoBitRate);
    // The dialog fills result; when it returns false, nothing is applied.
    if (!m_services.editRowSettings(session, *row, *param, recommended, result)) return false;
    // The dialog was modal: the row may have gone meanwhile.
    if (Row(i) != row) return false;
    SetRowLevel(i, result.param.compresslevel);
    // GIF rows take the level and scale. Other rows take the level, method and bitrate, and the
    // dialog's size estimate then notifies the list.
    if (session == kSessionGif) {
        SetRowScale(i, result.param.pixscale);
        notifyItemDataChanged(i);
    } else {
        SetRowMethod(i, result.param.cmode);
        SetRowBitrate(i, result.bitrate);
        UpdateEstimates(result.estimate, i);
    }
    return false;
}

bool FileAdapter::OnRowOpenDir(int i) {
    ItemFileList* row = Row(i);
    if (!row || !m_services.revealFile) return false;
    // The output path is revealed, not the source.
    const std::wstring output = row->Text(ItemFileList::OutputPath);
    if (!m_services.revealFile(output)) {
        // No desktop launcher: say where the file is instead of nothing.
        AskTip(L"提示", {Tr(L"无法打开文件夹：没有可用的文件管理器"), output}, Tr(L"确定"), L"");
    }
    // Returns true even when revealing failed and the tip was shown instead.
    return true;
}

bool FileAdapter::OnRowRemove(int i) {
    ItemFileList* row = Row(i);
    if (!row) return false;
    // Running rows and rows already asked to stop cannot be removed.
    if (row->State() & (ItemFileList::ROW_RUNNING | ItemFileList::ROW_STOP_REQUESTED)) {
        AskTip(L"删除提醒", {Tr(L"任务还在工作中，请先结束任务后删除！")}, Tr(L"确认"), L"");
        return false;
    }
    const int answer =
        AskTip(L"删除提醒", {Tr(L"是否在列表中删除该视频文件？")}, Tr(L"确认"), Tr(L"取消"));
    // The question was modal: act only on the row it was asked about.
    if (answer != 1 || Row(i) != row) return false;
    RemoveItem(i);
    m_owner->UpdateEmptyButton();
    // Removing the last row hides the list page.
    if (m_rows.empty()) m_owner->ShowListPage(false);
    return true;
}

// --- refresh ---

bool FileAdapter::RefreshChangedRows() {
    if (m_seen.size() != m_rows.size()) {
        // When the row count changed, every entry resets to {-1, -1} so that comparisons start
        // afresh.
        m_seen.assign(m_rows.size(), {-1, -1});
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const ItemFileList& row = *m_rows[i].row;
        const std::pair<int32_t, int64_t> now{row.State(), row.Progress()};
        if (now != m_seen[i]) {
            m_seen[i] = now;
            notifyItemDataChanged(static_cast<int>(i));
        }
    }
    // True while any rows remain.
    return !m_rows.empty();
}

ItemFileList* FileAdapter::Row(int i) const {
    // Returns null for any index outside m_rows.
    return i >= 0 && static_cast<size_t>(i) < m_rows.size()
               ? m_rows[static_cast<size_t>(i)].row.get()
               : nullptr;
}

const CompressParam* FileAdapter::Param(int i) const {
    // Returns null for a bad index or for a row with no param.
    if (i < 0 || static_cast<size_t>(i) >= m_rows.size()) return nullptr;
    const std::optional<CompressParam>& param = m_rows[static_cast<size_t>(i)].param;
    return param ? &*param : nullptr;
}

std::wstring FileAdapter::GetItemFolder(int i) const {
    const ItemFileList* row = Row(i);
    // Returns the folder of the source path, or an empty string for an unknown index.
    return row ? GetDirOfPath(row->Text(ItemFileList::SourcePath)) : std::wstring();
}
