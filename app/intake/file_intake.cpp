/*
 * Decides what becomes of each path a user adds. Screen first asks the file system whether the
 * path exists, then checks its type against the session and the set of taken paths. Paths it lets
 * through become rows through MakeRow, and after the analysis Settle turns each row's result into
 * a verdict, adding usable paths to m_taken.
 */
#include "app/intake/file_intake.h"

#include <sys/stat.h>

#include <cerrno>
#include <cwctype>
#include <utility>

#include "app/formats/supported_formats.h"
#include "app/output/path_pieces.h"
#include "app/settings/out_param_manager.h"
#include "platform/utf.h"

namespace {

// Lowers each wide character on its own with the current C locale, so "GIF" and "Gif" both compare
// equal to "gif".
std::wstring Lowered(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// 0 when the path exists, else why not (errno).
int ExistenceError(const std::wstring& path) {
    // Any stat failure is returned as its errno, not only a missing file.
    struct stat info {};
    return ::stat(platform::WideToUtf8(path).c_str(), &info) == 0 ? 0 : errno;
}

}  // namespace

bool SessionTakesType(int32_t sessionType, const std::wstring& path) {
    if (sessionType == kSessionVideo) return IsSupportedInputType(path);
    if (sessionType == kSessionGif) return Lowered(GetFileExt(path)) == L"gif";
    return false;
}

// m_rules is declared before m_taken, so listedPaths has already been moved in when m_taken copies
// it.
FileIntake::FileIntake(IntakeRules rules)
    : m_rules(std::move(rules)), m_taken(m_rules.listedPaths) {}

std::optional<IntakeVerdict> FileIntake::Screen(const std::wstring& path) const {
    if (const std::optional<IntakeVerdict> early = ScreenSource(path)) return early;
    return ScreenTaken(path);
}

std::optional<IntakeVerdict> FileIntake::ScreenSource(const std::wstring& path) const {
    // Readers of made-up paths turn the source check off.
    if (m_rules.services.checkSource) {
        // Such a path still comes in from a command line or a hand-over.
        if (const int error = ExistenceError(path); error == ENAMETOOLONG) {
            // Only ENAMETOOLONG is told apart; every other errno counts as missing.
            return IntakeVerdict::TooLong;
        } else if (error != 0) {
            return IntakeVerdict::Missing;
        }
    }
    return std::nullopt;
}

std::optional<IntakeVerdict> FileIntake::ScreenTaken(const std::wstring& path) const {
    if (!SessionTakesType(m_rules.sessionType, path)) return IntakeVerdict::WrongType;
    // The set is compared exactly, so paths that differ only in case are not duplicates.
    if (m_taken.count(path) != 0) return IntakeVerdict::Duplicate;
    return std::nullopt;
}

ItemFileList::Ptr FileIntake::MakeRow(const std::wstring& path) const {
    return ItemFileList::Create(path, m_rules.listMutex, m_rules.needSourceDir, m_rules.services);
}

IntakeVerdict FileIntake::Settle(const ItemFileList& row) {
    const std::wstring path = row.Text(ItemFileList::SourcePath);
    // An earlier copy may have been taken while this one was analysed.
    if (m_taken.count(path) != 0) return IntakeVerdict::Duplicate;
    switch (row.AnalyResult()) {
        case ItemFileList::ITEM_USABLE:
            m_taken.insert(path);
            return IntakeVerdict::Usable;
        case ItemFileList::ITEM_UNUSABLE:
            return IntakeVerdict::Unusable;
        // Any analysis result other than usable or unusable is Dropped, and its path is not taken.
        default:
            return IntakeVerdict::Dropped;
    }
}
