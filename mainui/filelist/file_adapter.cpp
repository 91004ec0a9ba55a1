#include "mainui/filelist/file_adapter.h"

#include <algorithm>

#include "app/formats/output_formats.h"
#include "app/lang/tr.h"
#include "app/output/app_folders.h"
#include "app/output/path_pieces.h"
#include "app/output/size_text.h"
#include "app/rows/row_estimate.h"
#include "base/files/drive_list.h"
#include "base/text/text_format.h"
#include "kit/ctrl/simage_wnd.h"
#include "kit/skin/skin_imglist.h"
#include "mainui/analysis/row_thumbnail.h"
#include "mainui/filelist/row_view.h"

using namespace kit;

namespace {

constexpr const wchar_t* kDiskFullError = L"错误信息：磁盘空间不足";

// Whole MiB / GiB thresholds of a start.
constexpr uint64_t kGifMinMiB = 100;
constexpr uint64_t kVideoMinGiB = 1;

}  // namespace

FileAdapter::FileAdapter(SMCListViewEx* list, IFileListOwner* owner, FileListServices services)
    : m_list(list),
      m_owner(owner),
      m_services(std::move(services)),
      m_missions(owner, m_services.backend ? m_services.backend : MakeCompressBackend()) {
    // Members a caller left empty are the program's own.
    const FileListServices system = FileListServices::System();
    if (!m_services.askTip) m_services.askTip = system.askTip;
    if (!m_services.disks) m_services.disks = system.disks;
    if (!m_services.mostFreeDrive) m_services.mostFreeDrive = system.mostFreeDrive;
    if (!m_services.createFolderTree) m_services.createFolderTree = system.createFolderTree;
    if (!m_services.desktopDir) m_services.desktopDir = system.desktopDir;
    if (!m_services.revealFile) m_services.revealFile = system.revealFile;
    if (!m_services.editRowSettings) m_services.editRowSettings = system.editRowSettings;
    if (!m_services.analysis.openMedia) m_services.analysis = system.analysis;
}

FileAdapter::~FileAdapter() {
    DiscardAdded();
    for (ItemFileList* row : m_rows) row->Release();
    m_rows.clear();
}

// --- the list's adapter ---

void FileAdapter::BindItemView(int position, SWindow* item, SXmlNode xmlTemplate) {
    if (position < 0 || position >= GetItemCount()) return;
    if (item->GetChildrenCount() == 0) item->InitFromXml(xmlTemplate);
    item->SetUserData(static_cast<ULONG_PTR>(position));
    for (const wchar_t* name :
         {rowpanel::kRemove, rowpanel::kOpenFolder, rowpanel::kStartStop, rowpanel::kSettings}) {
        // The same member subscribes once however often the panel is bound.
        if (SWindow* button = item->FindChildByName(name)) {
            button->subscribeEvent(EVT_CMD, Subscriber(&FileAdapter::OnRowButton, this));
        }
    }
    const ItemFileList& row = *m_rows[static_cast<size_t>(position)];
    ApplyRowView(item, MakeRowView(row, Param(position), Session()));
    ShowThumbnail(item, row);
}

void FileAdapter::ShowThumbnail(SWindow* panel, const ItemFileList& row) {
    auto* image = panel->FindChildByName2<SImageWnd>(rowpanel::kThumb);
    if (!image) return;
    // The add dialog's worker stores it (mainui/analysis/row_thumbnail.h).
    SAutoRefPtr<IBitmap> picture;
    {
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
    return ShareCode::StringFormat(L"col%d", iCol + 1);
}

bool FileAdapter::MoveItems(int target, std::vector<int>& selection) {
    if (m_rows.empty()) return true;
    std::vector<int> sorted = selection;
    std::sort(sorted.begin(), sorted.end());
    const int count = GetItemCount();
    std::vector<ItemFileList*> rows;
    std::vector<CompressParam> params;
    int before = 0;
    int taken = 0;
    for (int c : sorted) {
        const int at = c - taken;
        if (c < 0 || at < 0 || at >= static_cast<int>(m_rows.size())) continue;
        rows.push_back(m_rows[static_cast<size_t>(at)]);
        m_rows.erase(m_rows.begin() + at);
        if (static_cast<size_t>(at) < m_params.size()) {
            params.push_back(m_params[static_cast<size_t>(at)]);
            m_params.erase(m_params.begin() + at);
        }
        ++taken;
        if (c + 1 < target) ++before;
    }
    int t = std::clamp(target - before, 0, static_cast<int>(m_rows.size()));
    m_rows.insert(m_rows.begin() + t, rows.begin(), rows.end());
    const int paramAt = std::min(t, static_cast<int>(m_params.size()));
    m_params.insert(m_params.begin() + paramAt, params.begin(), params.end());
    int next = t;
    for (int& entry : selection) {
        if (entry >= 0 && entry < count) entry = next++;
    }
    m_seen.clear();
    return true;
}

// --- adding ---

bool FileAdapter::AddFile(const std::wstring& path, int& code, ItemFileList*& row,
                          IVoAnalyCallBack* callback) {
    ItemFileList::Ptr created = ItemFileList::Create(
        path, &m_listMutex, m_owner->Settings().needsourcedir, m_services.analysis);
    {
        const std::lock_guard<std::mutex> lock(m_addMutex);
        auto found = m_paths.find(path);
        if (found != m_paths.end() && found->second) {
            code = kAddDuplicate;
            created->SetAnalyResult(ItemFileList::ITEM_UNUSABLE);
            row = nullptr;
            return true;  // the new row is released here
        }
        m_paths[path] = true;
    }
    m_analysis.SetCallBack(callback);
    m_analysis.AnalyzeNow(created.get());
    switch (created->AnalyResult()) {
        case ItemFileList::ITEM_USABLE:
            code = kAddUsable;
            break;
        case ItemFileList::ITEM_UNUSABLE:
            code = kAddUnusable;
            break;
        case ItemFileList::ITEM_CONVERT_FAILED:
            code = kAddConvertFailed;
            break;
        default:
            break;
    }
    row = created.release();
    const std::lock_guard<std::mutex> lock(m_addMutex);
    m_added.push_back(row);
    return true;
}

void FileAdapter::RemoveRow(ItemFileList* row) {
    if (!row) return;
    {
        const std::lock_guard<std::mutex> lock(m_addMutex);
        auto found = std::find(m_added.begin(), m_added.end(), row);
        if (found != m_added.end()) {
            m_added.erase(found);
            m_paths[row->Text(ItemFileList::SourcePath)] = false;
            m_analysis.Remove(row);
            row->Release();
            return;
        }
    }
    auto listed = std::find(m_rows.begin(), m_rows.end(), row);
    if (listed != m_rows.end()) RemoveItem(static_cast<int>(listed - m_rows.begin()));
}

std::vector<ItemFileList*> FileAdapter::AddedRows() const {
    const std::lock_guard<std::mutex> lock(m_addMutex);
    return m_added;
}

void FileAdapter::CommitAdded(const std::vector<CompressParam>& params) {
    std::vector<ItemFileList*> added;
    {
        const std::lock_guard<std::mutex> lock(m_addMutex);
        added.swap(m_added);
    }
    // Rows and entries stay index-aligned: a row without an entry is not listed.
    for (size_t i = 0; i < added.size(); ++i) {
        if (i < params.size() && m_params.size() == m_rows.size()) {
            m_rows.push_back(added[i]);
            m_params.push_back(params[i]);
        } else {
            {
                const std::lock_guard<std::mutex> lock(m_addMutex);
                m_paths[added[i]->Text(ItemFileList::SourcePath)] = false;
            }
            added[i]->Release();
        }
    }
    notifyDataSetChanged();
    if (m_list && !m_rows.empty()) m_list->SetSel(GetItemCount() - 1, TRUE);
    if (!m_rows.empty()) m_owner->ShowListPage(true);
}

void FileAdapter::AppendRows(std::vector<ItemFileList::Ptr> rows,
                             const std::vector<CompressParam>& params) {
    for (size_t i = 0; i < rows.size() && i < params.size(); ++i) {
        {
            const std::lock_guard<std::mutex> lock(m_addMutex);
            m_paths[rows[i]->Text(ItemFileList::SourcePath)] = true;
        }
        m_rows.push_back(rows[i].release());
        m_params.push_back(params[i]);
    }
    notifyDataSetChanged();
    if (m_list && !m_rows.empty()) m_list->SetSel(GetItemCount() - 1, TRUE);
    if (!m_rows.empty()) m_owner->ShowListPage(true);
}

std::set<std::wstring> FileAdapter::ListedPaths() const {
    std::set<std::wstring> paths;
    for (const ItemFileList* row : m_rows) paths.insert(row->Text(ItemFileList::SourcePath));
    return paths;
}

void FileAdapter::DiscardAdded() {
    std::vector<ItemFileList*> added;
    {
        const std::lock_guard<std::mutex> lock(m_addMutex);
        added.swap(m_added);
        for (ItemFileList* row : added) m_paths[row->Text(ItemFileList::SourcePath)] = false;
    }
    for (ItemFileList* row : added) row->Release();
}

// --- removing ---

bool FileAdapter::DropRow(size_t i) {
    ItemFileList* row = m_rows[i];
    // The second call always succeeds: the first forgets the job.
    if (!m_missions.RemoveItem(row) && !m_missions.RemoveItem(row)) return false;
    {
        const std::lock_guard<std::mutex> lock(m_addMutex);
        m_paths[row->Text(ItemFileList::SourcePath)] = false;
    }
    m_analysis.Remove(row);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < m_params.size()) m_params.erase(m_params.begin() + static_cast<std::ptrdiff_t>(i));
    row->Release();
    return true;
}

void FileAdapter::RemoveItem(int i) {
    if (i < 0 || i >= GetItemCount()) return;
    if (!DropRow(static_cast<size_t>(i))) return;
    m_seen.clear();
    m_selection.clear();
    // At once: bound panels must not keep the old indexes.
    notifyDataSetChanged();
}

void FileAdapter::RemoveItemByPath(const std::wstring& path) {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->Text(ItemFileList::SourcePath) == path) {
            RemoveItem(static_cast<int>(i));
            return;
        }
    }
}

void FileAdapter::RemoveAll() {
    if (IsBusy()) {
        AskTip(L"删除提醒", {Tr(L"任务还在工作中，请结束所有任务后再进行删除！")}, Tr(L"确认"),
               L"");
        return;
    }
    for (ItemFileList* row : m_rows) {
        m_missions.RemoveItem(row);
        m_analysis.Remove(row);
        row->Release();
    }
    m_rows.clear();
    m_params.clear();
    m_seen.clear();
    m_selection.clear();
    {
        const std::lock_guard<std::mutex> lock(m_addMutex);
        m_paths.clear();
    }
    m_owner->ShowListPage(false);
    notifyDataSetChanged();
}

// --- jobs ---

OutParamManager FileAdapter::GetJobParams(int i) const {
    OutParamManager settings = m_owner->Settings();
    if (const CompressParam* param = Param(i)) settings.sessions[settings.sessiontype] = *param;
    if (!settings.needsourcedir && settings.createdir) {
        settings.output = GetProductOutputDir(settings.output, false);
    }
    return settings;
}

int FileAdapter::AskTip(const std::wstring& title, const std::vector<std::wstring>& lines,
                        const std::wstring& okText, const std::wstring& noText) {
    TipRequest request{Tr(title), lines, okText, noText};
    return m_services.askTip ? m_services.askTip(request) : 0;
}

void FileAdapter::OfferDefaultFolder() {
    const int answer = AskTip(L"提示", {Tr(L"当前路径无法创建，是否恢复为默认输出目录？")},
                              Tr(L"确认"), Tr(L"取消"));
    if (answer != 1) return;
    const std::wstring desktop = m_services.desktopDir ? m_services.desktopDir() : L"";
    m_owner->Settings().output = GetProductOutputDir(desktop, true);
    m_owner->RefreshOutputDirText();
}

bool FileAdapter::StartAll() {
    if (m_rows.empty()) return false;
    OutParamManager& settings = m_owner->Settings();
    if (!settings.needsourcedir) {
        if (!m_services.createFolderTree(GetJobParams(0).output)) {
            OfferDefaultFolder();
            return false;
        }
    }

    std::vector<bool> room(m_rows.size(), true);
    bool switched = false;
    std::wstring savedOutput;
    if (settings.needsourcedir) {
        for (size_t i = 0; i < m_rows.size(); ++i) room[i] = CheckOutputSpace(m_rows[i]);
    } else if (!CheckOutputSpace(nullptr)) {
        const std::wstring root = m_services.mostFreeDrive ? m_services.mostFreeDrive() : L"";
        // Without a drive to recommend there is nothing to offer.
        if (!root.empty()) {
            const std::wstring recommended = GetProductOutputDir(root, false);
            const int answer =
                AskTip(L"磁盘空间不足",
                       {Tr(L"输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至"),
                        recommended},
                       Tr(L"更换到推荐目录"), Tr(L"继续处理"));
            if (answer == 8) return false;
            if (answer == 1) {
                savedOutput = settings.output;
                settings.output = GetProductOutputDir(root, true);
                switched = true;
                // With createdir the jobs write one level further down.
                m_services.createFolderTree(GetJobParams(0).output);
            }
        }
    }

    std::wstring location = settings.output;
    int32_t flag = 0;
    if (settings.needsourcedir) {
        flag = 1;
        location.clear();
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (room[i]) {
                location = m_rows[i]->Text(ItemFileList::SourcePath);
                break;
            }
        }
    }
    m_missions.UpdateStatus(-1, -1, location, nullptr, flag);

    for (size_t i = 0; i < m_rows.size(); ++i) {
        ItemFileList* row = m_rows[i];
        if (!ItemFileList::IsStartable(row->State())) continue;
        if (room[i]) {
            m_missions.SwitchMission(row, ItemFileList::ROW_READY,
                                     GetJobParams(static_cast<int>(i)));
        } else {
            row->SetErrorText(Tr(kDiskFullError));
            row->SetState(ItemFileList::ROW_FAILED);
            m_missions.UpdateStatus(-1, -2, L"", row, 0);
            m_owner->SendBatchFinished(m_missions.GetBatchResult(), 0);
        }
    }
    if (switched) settings.output = savedOutput;
    notifyDataSetInvalidated();
    return true;
}

bool FileAdapter::CancelAll() {
    m_owner->EnableStartButton(false);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_missions.SwitchMission(m_rows[i], ItemFileList::ROW_RUNNING,
                                 GetJobParams(static_cast<int>(i)));
    }
    return true;
}

void FileAdapter::StopAll() {
    m_analysis.Clear();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->State() & ItemFileList::ROW_RUNNING) {
            m_missions.SwitchMission(m_rows[i], ItemFileList::ROW_RUNNING,
                                     GetJobParams(static_cast<int>(i)));
        }
    }
    notifyDataSetInvalidated();
}

void FileAdapter::ApplyErrorTexts() {
    std::map<std::wstring, std::wstring> errors;
    m_missions.TakeErrors(errors);
    for (ItemFileList* row : m_rows) {
        auto found = errors.find(row->Text(ItemFileList::SourcePath));
        if (found != errors.end() && !found->second.empty()) row->SetErrorText(found->second);
    }
}

// --- settings of rows ---

int FileAdapter::SetItemParams(int32_t level, int32_t mode, int64_t bitrate, int32_t pixscale,
                               int32_t keepFormat, bool remove, int index) {
    if (remove) {
        if (index == -1) {
            m_params.clear();
        } else if (index >= 0 && static_cast<size_t>(index) < m_params.size()) {
            m_params.erase(m_params.begin() + index);
        }
        return static_cast<int>(m_params.size());
    }
    const int32_t session = Session();
    auto apply = [&](size_t i, bool all) {
        CompressParam& p = m_params[i];
        if (level >= 0) p.compresslevel = level;
        if (mode >= 0 && mode <= 2) p.cmode = mode;
        if (bitrate > 0) {
            p.bitrate = bitrate / 1000;
        } else if (all && bitrate == -2 && i < m_rows.size()) {
            p.bitrate = LevelVideoKbps(m_rows[i]->GetFacts().videoBitRate, p.compresslevel);
        }
        if (pixscale > 9 && session == kSessionGif) p.pixscale = pixscale;
        if (all && keepFormat >= 0 && session == kSessionVideo) {
            p.format = keepFormat == 0 ? std::wstring(DefaultOutputFormat().name) : L"";
        }
    };
    if (index == -1) {
        for (size_t i = 0; i < m_params.size(); ++i) apply(i, true);
        return static_cast<int>(m_params.size());
    }
    if (index >= 0 && static_cast<size_t>(index) < m_params.size()) {
        apply(static_cast<size_t>(index), false);
    }
    return 0;
}

void FileAdapter::UpdateEstimates(int64_t size, int index) {
    if (index == -1) {
        for (size_t i = 0; i < m_params.size() && i < m_rows.size(); ++i) {
            FormatFileSize(EstimateRowBytes(m_rows[i]->GetFacts(), m_params[i].bitrate),
                           m_params[i].sizetext);
        }
    } else if (index >= 0 && static_cast<size_t>(index) < m_params.size()) {
        FormatFileSize(size < 0 ? 0 : size, m_params[static_cast<size_t>(index)].sizetext);
    }
    notifyDataSetChanged();
}

// --- free space ---

bool FileAdapter::HasEnoughSpace(uint64_t freeBytes) const {
    if (Session() == kSessionGif) return (freeBytes >> 20) >= kGifMinMiB;
    return (freeBytes >> 30) >= kVideoMinGiB;
}

bool FileAdapter::CheckOutputSpace(const ItemFileList* row) const {
    const OutParamManager& settings = m_owner->Settings();
    std::wstring path;
    if (settings.needsourcedir) {
        if (!row) return true;
        path = row->Text(ItemFileList::SourcePath);
    } else if (settings.createdir) {
        path = GetProductOutputDir(settings.output, false);
    } else {
        path = settings.output;
    }
    const ShareCode::IDiskQuery& disks =
        m_services.disks ? *m_services.disks : ShareCode::SystemDiskQuery();
    return HasEnoughSpace(disks.FreeBytes(path));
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
    return true;
}

bool FileAdapter::OnRowStartStop(int i) {
    ItemFileList* row = Row(i);
    if (!row) return false;
    const int32_t s = row->State();
    const bool starting = ItemFileList::IsStartable(s);
    const OutParamManager copy = GetJobParams(i);
    // A stop never waits for checks of the output: it only ends a job.
    if (starting) {
        if (!CheckOutputSpace(row)) {
            row->SetErrorText(Tr(kDiskFullError));
            row->SetState(ItemFileList::ROW_FAILED);
            notifyItemDataChanged(i);
            return false;
        }
        if (!copy.needsourcedir && !m_services.createFolderTree(copy.output)) {
            OfferDefaultFolder();
            return false;
        }
    }
    if (!IsBusy()) {
        const bool nextToSource = copy.needsourcedir;
        m_missions.UpdateStatus(-1, -1,
                                nextToSource ? row->Text(ItemFileList::SourcePath) : copy.output,
                                nullptr, nextToSource ? 1 : 0);
    }
    const bool ok = m_missions.SwitchMission(row, s, copy);
    if (starting) {
        m_owner->ShowTotalProgress();
    } else if (s & ItemFileList::ROW_RUNNING) {
        if (!ok) {
            row->SetState(ItemFileList::ROW_STOPPING | ItemFileList::ROW_STOP_REQUESTED);
        } else if (m_missions.IsIdle()) {
            m_owner->PostBatchFinished(nullptr, 0);
        } else {
            m_owner->PostUpdateStartButton(1);
        }
    }
    notifyItemDataChanged(i);
    return true;
}

int64_t FileAdapter::RecommendedBitrate(int32_t width, int32_t height, int64_t videoKbps) {
    int64_t recommended = static_cast<int64_t>(width) * height;
    const int64_t source = videoKbps * 1000;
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
    if (!m_services.editRowSettings(session, *row, *param, recommended, result)) return false;
    // The dialog was modal: the row may have gone meanwhile.
    if (Row(i) != row) return false;
    if (session == kSessionGif) {
        SetItemParams(result.param.compresslevel, -1, -1, result.param.pixscale, -1, false, i);
        notifyItemDataChanged(i);
    } else {
        SetItemParams(result.param.compresslevel, result.param.cmode, result.bitrate, -1, -1, false,
                      i);
        UpdateEstimates(result.estimate, i);
    }
    return false;
}

bool FileAdapter::OnRowOpenDir(int i) {
    ItemFileList* row = Row(i);
    if (!row || !m_services.revealFile) return false;
    m_services.revealFile(row->Text(ItemFileList::OutputPath));
    return true;
}

bool FileAdapter::OnRowRemove(int i) {
    ItemFileList* row = Row(i);
    if (!row) return false;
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
    if (m_rows.empty()) m_owner->ShowListPage(false);
    return true;
}

// --- refresh ---

bool FileAdapter::RefreshChangedRows() {
    if (m_seen.size() != m_rows.size()) {
        m_seen.assign(m_rows.size(), {-1, -1});
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const std::pair<int32_t, int64_t> now{m_rows[i]->State(), m_rows[i]->Progress()};
        if (now != m_seen[i]) {
            m_seen[i] = now;
            notifyItemDataChanged(static_cast<int>(i));
        }
    }
    return !m_rows.empty();
}

ItemFileList* FileAdapter::Row(int i) const {
    return i >= 0 && i < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(i)] : nullptr;
}

const CompressParam* FileAdapter::Param(int i) const {
    return i >= 0 && i < static_cast<int>(m_params.size()) ? &m_params[static_cast<size_t>(i)]
                                                           : nullptr;
}

std::wstring FileAdapter::GetItemFolder(int i) const {
    const ItemFileList* row = Row(i);
    return row ? GetDirOfPath(row->Text(ItemFileList::SourcePath)) : std::wstring();
}
