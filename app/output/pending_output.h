#pragma once

// An output file that appears under its real name only once it is whole.
//
// The job writes into a hidden work file next to the reserved name and the
// work file is moved into place on success. Whoever ends the job, however it
// ends (failure, stop, crash, kill), leaves no half-written file under a real
// output name. The work file is locked and kept fresh (work_file_touch.h)
// while its owner lives; a folder's work files that nobody holds and that
// have not changed for kLiveWorkFileAge are leftovers of a killed run, and
// are removed before the next reservation in that folder (once per batch
// where the jobs share a WorkFileSweep).

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/output/work_file_touch.h"
#include "platform/unique_fd.h"

class WorkFileSweep;

class PendingOutput {
public:
    PendingOutput() = default;
    // Removes the work file unless it was committed.
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Reserves "<dir>/<name>.<ext>", else "<dir>/<name>(1).<ext>", "(2)", ...:
    // a name is taken when the file or another job's work file for it exists.
    // A name too long for the file system is cut short at a character
    // boundary, so that it fits with its number and extension.
    // Returns 0, or the errno that stopped the search (missing folder, no
    // access, name too long). The folder's leftovers go first: through
    // `sweep` when given (its batch sweeps each folder once), else here.
    int Reserve(const std::wstring& dir, const std::wstring& name, const std::wstring& ext,
                WorkFileSweep* sweep = nullptr);

    // The name the output gets; the file to write meanwhile.
    const std::wstring& FinalPath() const { return finalPath_; }
    const std::wstring& WorkPath() const { return workPath_; }

    // Moves a non-empty work file into place with NewFileMode (the work
    // file is 0600 until then) and adds it to the record of written
    // outputs (output_record.h). Should a file have taken the
    // reserved name meanwhile, the next free name is used (FinalPath tells
    // which). Where the file system has neither RENAME_NOREPLACE nor hard
    // links (FAT, exFAT through FUSE), the name is first reserved as an empty
    // file of our own. Returns 0, ENODATA for an empty work file, or the errno
    // of the failure; the work file is removed whenever this fails.
    int Commit();

private:
    void Discard();
    // Makes the work file for `finalPath`, locked: 0, EEXIST or an errno.
    int CreateWork(const std::string& dir, const std::string& finalName);

    std::wstring dir_;
    std::wstring name_;
    std::wstring ext_;
    int index_ = 0;
    std::wstring finalPath_;
    std::wstring workPath_;
    platform::UniqueFd lock_;
    std::unique_ptr<WorkFileTouch> touch_;  // while lock_ holds the work file
};

// The mode a new file of this process gets: 0666 less the umask.
mode_t NewFileMode();

// Removes the work files in the folder that no live job holds, of this
// process or another: nobody holds their lock and nothing changed them for
// kLiveWorkFileAge. Returns the entries it read ("." and ".." aside).
size_t RemoveStaleWorkFiles(const std::wstring& dir);

// The work files of this process that no job has committed or discarded
// yet: at the program's end, those of jobs a share holds.
std::vector<std::wstring> LiveWorkFiles();

// True for the name of a work file (leftovers are recognised by it).
bool IsWorkFileName(const std::string& fileName);
