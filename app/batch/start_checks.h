#pragma once

// The checks before rows start, with the questions they put to the user
// (the window's tips): room on the drive the outputs go to, and an output
// folder that can be made. The owner's thread; what they ask the file
// system can be asked before, on any thread (AskStartQuestions), so that a
// share that stopped answering holds no window.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/batch/batch_host.h"
#include "app/batch/batch_services.h"
#include "app/rows/item_file_list.h"

// Room to start in the session: 100 whole MiB for GIF, 1 whole GiB for video.
// A file system without a figure (none) has room: the job finds out.
bool HasEnoughSpace(int32_t session, std::optional<uint64_t> freeBytes);

// The room one output asks for: twice its estimated bytes and 4 MiB, never
// more than the session's floor above; the floor while the estimate is
// unknown (none).
uint64_t RoomNeeded(int32_t session, std::optional<uint64_t> estimateBytes);

// What a start will ask the file system, gathered on the owner's thread.
struct StartQuestions {
    std::vector<std::wstring> folders;  // to make
    // Source folders whose product sub-folder is made, outputs going beside
    // their sources.
    std::vector<std::wstring> besideSources;
    // Free bytes; with `roomier`, when the first has less than `session`
    // asks for `estimateBytes`, the most free drive and its free bytes too.
    std::vector<std::wstring> free;
    bool roomier = false;
    int32_t session = 0;
    std::optional<uint64_t> estimateBytes;
};

// Their answers, which the checks take in place of asking.
struct StartAnswers {
    struct Made {
        bool made = false;
        int fault = 0;  // when not made: FolderFault's answer
    };
    std::map<std::wstring, Made> made;
    // A source folder -> its product sub-folder as made (GetProductOutputDir).
    std::map<std::wstring, std::wstring> besideSources;
    std::map<std::wstring, std::optional<uint64_t>> free;
    std::optional<std::wstring> mostFreeDrive;
};

// Asks them; any thread. `services` must have every member set.
StartAnswers AskStartQuestions(const StartQuestions& questions, const BatchServices& services);

class StartChecks {
public:
    // `services` must have every member set.
    StartChecks(IBatchHost& host, const BatchServices& services);

    // Room on the drive the row's output goes to: with outputs next to their
    // sources the drive of the row's source (true without a row); else the
    // drive of the output folder (its product sub-folder when chosen). It
    // must hold RoomNeeded of `estimateBytes`: a row's estimated output, or
    // without a row the largest of the batch's (LargestEstimate), so the
    // common folder is short of room exactly when a row would be refused
    // there. A file system that gives no figure has room: the job finds
    // out, and a disk that fills up fails it with the same text.
    bool CheckOutputSpace(const ItemFileList* row,
                          std::optional<uint64_t> estimateBytes = std::nullopt) const;
    // The row cannot start for want of room: it fails with the full disk's
    // text, the same as a job that fills the disk.
    static void FailForSpace(ItemFileList& row);

    // Makes `folder`. When it cannot be made, the tip offering the default
    // folder: OK resets the window's output folder to the product folder on
    // the desktop; when its file system answers a fault of its own
    // (FolderFault), the tip that it does not answer, naming it, and the
    // folder is kept. False when `folder` could not be made.
    bool MakeOutputFolder(const std::wstring& folder);

    // The batch's output drive lacks room: the tip recommending the user's
    // folder on the fixed drive with the most room. When no such folder has
    // a figure with RoomNeeded of `estimateBytes` (as CheckOutputSpace's), a
    // tip saying so, without a recommendation: Continue starts, anything
    // else aborts.
    struct RoomChoice {
        bool abort = false;  // the tip was closed: nothing starts
        // With the recommended folder taken: the output folder for this
        // start (created); else empty.
        std::wstring output;
    };
    RoomChoice OfferRoomierFolder(std::optional<uint64_t> estimateBytes = std::nullopt);

    // The product sub-folder beside a source folder, made: as asked before
    // (StartAnswers::besideSources), else asked now.
    std::wstring SubfolderBeside(const std::wstring& sourceFolder) const;

    // The path whose drive CheckOutputSpace measures; empty for none.
    std::wstring SpacePath(const ItemFileList* row) const;
    // While set, the checks take the file system's answers from `answers`
    // (asking only what it lacks).
    void UseAnswers(const StartAnswers* answers) { m_answers = answers; }

private:
    std::optional<uint64_t> FreeBytes(const std::wstring& path) const;
    StartAnswers::Made MakeFolder(const std::wstring& folder) const;
    std::wstring MostFreeDrive() const;

    int AskTip(const std::wstring& title, const std::vector<std::wstring>& lines,
               const std::wstring& okText, const std::wstring& noText);

    IBatchHost& m_host;
    const BatchServices& m_services;
    const StartAnswers* m_answers = nullptr;
};
