/*
 * Runs the checks made before a start: free space against a per-session size, creation of the
 * output folder, and the offer of a roomier drive, asking the user through the services' askTip.
 * AskStartQuestions answers a StartQuestions ahead of time. While those answers are lent to a
 * StartChecks, its lookups read them first and fall back to the services only for keys that were
 * not answered.
 */
#include "app/batch/start_checks.h"

#include <algorithm>
#include <optional>

#include "app/lang/tr.h"
#include "app/output/app_folders.h"
#include "app/output/folder_fault.h"
#include "app/rows/failure_reason.h"
#include "base/files/drive_list.h"

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// The most a start asks for, by session.
constexpr uint64_t kGifFloor = 100 * kMiB;
// 1 GiB, for every session other than GIF.
constexpr uint64_t kVideoFloor = uint64_t{1} << 30;
// Beyond twice the estimate: the container's overhead and the file system's
// own, for a small output on a small card too.
constexpr uint64_t kRoomMargin = 4 * kMiB;

// The tip's answer when it was closed rather than answered.
constexpr int kTipClosed = 8;

constexpr wchar_t kNoRoomAnywhere[] =
    L"输出目录剩余空间不足，继续处理可能导致部分任务失败。其他磁盘也没有足够的空间。";

// When creation fails the FolderFault code is recorded; MakeOutputFolder reads a zero code as a
// path that cannot be made.
StartAnswers::Made MakeFolderTree(const BatchServices& services, const std::wstring& folder) {
    if (services.createFolderTree(folder)) return {true, 0};
    return {false, FolderFault(folder)};
}

}  // namespace

// Checks against the session's full floor as if no estimate were known, and unknown free bytes
// count as enough.
bool HasEnoughSpace(int32_t session, std::optional<uint64_t> freeBytes) {
    return !freeBytes || *freeBytes >= RoomNeeded(session, std::nullopt);
}

// Example for a video session: an estimate of 10 MiB gives 2*10+4 = 24 MiB, and 600 MiB gives 1204
// MiB, capped at 1024 MiB. No estimate gives 1024 MiB. GIF sessions cap at 100 MiB.
uint64_t RoomNeeded(int32_t session, std::optional<uint64_t> estimateBytes) {
    const uint64_t floor = session == kSessionGif ? kGifFloor : kVideoFloor;
    if (!estimateBytes || *estimateBytes >= floor) return floor;
    return std::min(floor, 2 * *estimateBytes + kRoomMargin);
}

// Every asked folder is created, and the beside-source subfolders and free bytes are looked up.
// The most-free drive is looked up only for a roomier request whose first path is known to be
// short, and that drive's free bytes are added so OfferRoomierFolder finds them.
StartAnswers AskStartQuestions(const StartQuestions& questions, const BatchServices& services) {
    StartAnswers answers;
    for (const std::wstring& folder : questions.folders) {
        answers.made[folder] = MakeFolderTree(services, folder);
    }
    for (const std::wstring& source : questions.besideSources) {
        answers.besideSources[source] = GetProductOutputDir(source, true);
    }
    for (const std::wstring& path : questions.free) {
        answers.free[path] = services.disks->FreeBytes(path);
    }
    const auto lacksRoom = [&](const std::optional<uint64_t>& free) {
        return free && *free < RoomNeeded(questions.session, questions.estimateBytes);
    };
    if (questions.roomier && !questions.free.empty() &&
        lacksRoom(answers.free[questions.free.front()])) {
        answers.mostFreeDrive = services.mostFreeDrive();
        // An empty drive path is not measured, and OfferRoomierFolder then treats it as no
        // recommendation.
        if (!answers.mostFreeDrive->empty()) {
            answers.free[*answers.mostFreeDrive] =
                services.disks->FreeBytes(*answers.mostFreeDrive);
        }
    }
    return answers;
}

StartChecks::StartChecks(IBatchHost& host, const BatchServices& services)
    : m_host(host), m_services(services) {}

// Next to sources this is the row's source path, or empty without a row. Otherwise it is the
// output folder, passed through GetProductOutputDir when createdir is set.
std::wstring StartChecks::SpacePath(const ItemFileList* row) const {
    const OutParamManager& settings = m_host.Settings();
    if (settings.needsourcedir) return row ? row->Text(ItemFileList::SourcePath) : std::wstring();
    return settings.createdir ? GetProductOutputDir(settings.output, false) : settings.output;
}

bool StartChecks::CheckOutputSpace(const ItemFileList* row,
                                   std::optional<uint64_t> estimateBytes) const {
    const OutParamManager& settings = m_host.Settings();
    // Next to sources a check without a row passes, because each row is checked on its own.
    if (settings.needsourcedir && !row) return true;
    const std::optional<uint64_t> free = FreeBytes(SpacePath(row));
    return !free || *free >= RoomNeeded(settings.sessiontype, estimateBytes);
}

void StartChecks::FailForSpace(ItemFileList& row) {
    row.SetErrorText(FailureReasonText(FailureReason::DiskFull));
    row.SetState(ItemFileList::ROW_FAILED);
}

bool StartChecks::MakeOutputFolder(const std::wstring& folder) {
    const StartAnswers::Made made = MakeFolder(folder);
    if (made.made) return true;
    if (made.fault != 0) {
        // Its server is down for a moment: the stored folder stays.
        AskTip(L"提示", {Tr(L"输出目录暂无响应："), folder}, Tr(L"确定"), L"");
        return false;
    }
    // The user may reset the output to the default under the desktop folder, but this start fails
    // either way.
    const int answer = AskTip(L"提示", {Tr(L"当前路径无法创建，是否恢复为默认输出目录？")},
                              Tr(L"确认"), Tr(L"取消"));
    if (answer == 1) {
        m_host.Settings().output = GetProductOutputDir(m_services.desktopDir(), true);
        m_host.RefreshOutputDirText();
    }
    return false;
}

// One of two tips is shown. When no drive has room, the choice is continue or cancel, and anything
// but 1 aborts. When a drive has room, the choice is switch there or continue: a closed tip
// aborts, and 1 sets output to the recommended folder.
StartChecks::RoomChoice StartChecks::OfferRoomierFolder(std::optional<uint64_t> estimateBytes) {
    RoomChoice choice;
    const std::wstring root = MostFreeDrive();
    // A folder short of room itself, or that cannot tell, is no
    // recommendation.
    const std::optional<uint64_t> free = root.empty() ? std::nullopt : FreeBytes(root);
    if (!free || *free < RoomNeeded(m_host.Settings().sessiontype, estimateBytes)) {
        const int answer =
            AskTip(L"磁盘空间不足", {Tr(kNoRoomAnywhere)}, Tr(L"继续处理"), Tr(L"取消"));
        choice.abort = answer != 1;
        return choice;
    }
    const int answer =
        AskTip(L"磁盘空间不足",
               {Tr(L"输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至"),
                GetProductOutputDir(root, false)},
               Tr(L"更换到推荐目录"), Tr(L"继续处理"));
    if (answer == kTipClosed) {
        choice.abort = true;
    } else if (answer == 1) {
        choice.output = GetProductOutputDir(root, true);
    }
    return choice;
}

// A path missing from the answers is measured now; an answered path is used as it is, even when
// its figure is unknown.
std::optional<uint64_t> StartChecks::FreeBytes(const std::wstring& path) const {
    if (m_answers) {
        if (const auto known = m_answers->free.find(path); known != m_answers->free.end()) {
            return known->second;
        }
    }
    return m_services.disks->FreeBytes(path);
}

StartAnswers::Made StartChecks::MakeFolder(const std::wstring& folder) const {
    if (m_answers) {
        if (const auto known = m_answers->made.find(folder); known != m_answers->made.end()) {
            return known->second;
        }
    }
    return MakeFolderTree(m_services, folder);
}

std::wstring StartChecks::SubfolderBeside(const std::wstring& sourceFolder) const {
    if (m_answers) {
        const auto known = m_answers->besideSources.find(sourceFolder);
        if (known != m_answers->besideSources.end()) return known->second;
    }
    return GetProductOutputDir(sourceFolder, true);
}

// An answered most-free drive, even an empty one, is used instead of asking the services.
std::wstring StartChecks::MostFreeDrive() const {
    if (m_answers && m_answers->mostFreeDrive) return *m_answers->mostFreeDrive;
    return m_services.mostFreeDrive();
}

// Only the title is translated here; callers translate the lines and button texts themselves.
int StartChecks::AskTip(const std::wstring& title, const std::vector<std::wstring>& lines,
                        const std::wstring& okText, const std::wstring& noText) {
    return m_services.askTip(BatchQuestion{Tr(title), lines, okText, noText});
}
