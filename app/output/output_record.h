#pragma once

// The record of the outputs this user's runs wrote, kept in the data folder,
// so that a walk of a folder holding them never takes them for sources again:
// across restarts, for the window and batch_run alike, wherever the outputs
// went. An output is known by its size, its modification time and a digest
// of its first and last 64 KiB, never by its name (users name files
// "clip(1).mp4" too) nor by device or inode numbers (a disk that comes back
// under another device, FAT and exFAT, network and FUSE mounts number them
// afresh): a file edited or replaced since it was written is a source again.
// Times are compared exactly where both sides keep fractions of a second;
// a side that keeps whole seconds (FAT, in local time and 2-second steps) may
// be 2 s off and shifted by a time zone's offset, and its size and digest
// decide.
//
// Recording appends one line under a lock beside the record, so its cost
// does not grow with the record; the oldest entries are dropped only when
// the file passes its cap. Writers in several processes lose no entry; a
// lost entry (a crash, a lock that could not be taken) only lets that output
// come back once. Lines that do not read as an entry (one cut off by a
// crash) are left out.

#include <sys/stat.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/md5.h"

struct OutputId {
    int64_t size = 0;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;
    // Of the first and the last 64 KiB (all of a smaller file).
    ShareCode::Md5Digest ends{};

    // The identity of the open regular file `fd`; none when it cannot be read.
    static std::optional<OutputId> Read(int fd);
    auto operator<=>(const OutputId&) const = default;
};

class OutputRecord {
public:
    // The entries kept at least: the outputs of many large batches.
    static constexpr size_t kCap = 10000;

    OutputRecord() = default;

    // The record stored at `path`: its newest kCap entries. Missing or not a
    // regular file (a FIFO, a link to a device, a folder): empty. Never reads
    // more than a record past its cap can hold (the newest part of a larger
    // file), except to find the entries before a last line longer than all
    // of that (a crash's debris, of any length): only that line is lost.
    static OutputRecord Load(const std::string& path);
    // The newest kCap entries of a record's bytes; `kept` gets their lines,
    // newest first.
    static OutputRecord Parse(std::string_view bytes,
                              std::vector<std::string_view>* kept = nullptr);

    // Whether the file at `path`, which `info` (from stat) describes, is an
    // output written by the program. Its bytes are read only when an entry
    // has its size and time.
    bool HoldsFile(const std::string& path, const struct stat& info) const;
    bool Holds(const OutputId& id) const;
    bool Empty() const { return m_ids.empty() && m_deviceIds.empty(); }
    size_t Size() const { return m_ids.size() + m_deviceIds.size(); }

private:
    // Lines of records written before identities carried a digest: known by
    // device and inode as they were then, until they age out.
    struct DeviceId {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t mtimeSeconds = 0;
        int64_t mtimeNanoseconds = 0;
        auto operator<=>(const DeviceId&) const = default;
    };

    static bool ParseLine(std::string_view line, OutputRecord& into);
    bool HoldsByDevice(const struct stat& info) const;

    std::vector<OutputId> m_ids;        // sorted
    std::vector<DeviceId> m_deviceIds;  // sorted
};

// Adds `id` to the record at `path`: one line appended under the lock
// "<path>.lock"; past the cap the record is rewritten with its newest kCap
// entries. Anything but a regular file in the record's place (a link, a
// FIFO, a folder) is moved out of the way first, never written through.
// False when it could not be written.
bool RememberOutput(const std::string& path, const OutputId& id);

// The record of the program's data folder (GetOutputRecordPath()).
OutputRecord LoadWrittenOutputs();
bool RememberWrittenOutput(const OutputId& id);
