#pragma once

// FileIntake: what becomes of one path a user adds, one rule for every way
// in (the add dialog's worker, the headless driver). A path that does not
// exist, does not fit the session, or is listed or taken already is turned
// away before any analysis; any other path becomes a row, is analysed, and
// is taken when usable. Results are settled in the order the paths came,
// so a path given twice is taken at its first place.
//
// A path goes through Screen, MakeRow (then the analysis, on any thread)
// and Settle; Screen and Settle are called one at a time (the object has no
// lock of its own).

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/rows/item_analyzer.h"
#include "app/rows/item_file_list.h"

// What the intake made of a path.
enum class IntakeVerdict {
    Usable,     // a row to list
    Missing,    // no such file or folder
    TooLong,    // a name or path longer than the file system allows
    WrongType,  // not a type of the session
    Duplicate,  // listed already, or taken earlier in this intake
    Unusable,   // analysed: not a media file the program can compress
    Dropped,    // a download cache whose conversion failed or was stopped
};

struct IntakeRules {
    int32_t sessionType = 1;  // 1 video, 2 GIF; anything else takes nothing
    // Source paths of the rows listed now (exact, case-sensitive).
    std::set<std::wstring> listedPaths;
    // The file list's mutex, handed to every new row; may be null.
    std::mutex* listMutex = nullptr;
    bool needSourceDir = false;
    AnalyServices services = AnalyServices::Engine();
};

struct IntakeOutcome {
    IntakeVerdict verdict = IntakeVerdict::Missing;
    // The analysed row, also when it is unusable or dropped (for its
    // reason); none for the paths turned away before the analysis.
    ItemFileList::Ptr row;
};

// Whether the session takes files of this type (by the name alone).
bool SessionTakesType(int32_t sessionType, const std::wstring& path);

class FileIntake {
public:
    explicit FileIntake(IntakeRules rules);

    // The verdict on a path that is turned away before its analysis; none
    // when it is to be analysed. ScreenSource and then ScreenTaken.
    std::optional<IntakeVerdict> Screen(const std::wstring& path) const;
    // Screen's question to the file system (a path too long or not there);
    // reads no state, so a caller need not hold its lock while a share
    // keeps it waiting.
    std::optional<IntakeVerdict> ScreenSource(const std::wstring& path) const;
    // The rest of Screen (the page's types, the paths taken); touches no file.
    std::optional<IntakeVerdict> ScreenTaken(const std::wstring& path) const;
    // A new row for a path Screen let through, not analysed yet.
    ItemFileList::Ptr MakeRow(const std::wstring& path) const;
    // The verdict on an analysed row, in path order: a usable row's path is
    // taken, so a later copy of it is a duplicate.
    IntakeVerdict Settle(const ItemFileList& row);

private:
    IntakeRules m_rules;
    std::set<std::wstring> m_taken;  // listed, or taken in this intake
};
