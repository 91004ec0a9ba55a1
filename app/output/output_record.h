#pragma once

// The record of the outputs this user's runs wrote, kept in the data folder,
// so that a walk of a folder holding them never takes them for sources again:
// across restarts, for the window and batch_run alike, wherever the outputs
// went. An output is known by its device, inode, size and modification time,
// never by its name (users name files "clip(1).mp4" too): a file edited or
// replaced since it was written is a source again.
//
// The record is bounded (kCap entries, the oldest dropped). Writers in
// several processes merge their entries under a lock beside the record; a
// lost entry only lets that output come back once.

#include <sys/stat.h>
#include <sys/types.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct OutputId {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;

    static OutputId Of(const struct stat& info);
    auto operator<=>(const OutputId&) const = default;
};

class OutputRecord {
public:
    // Enough for the outputs of many large batches.
    static constexpr size_t kCap = 10000;

    OutputRecord() = default;

    // The record stored at `path`. Missing, not a regular file (a FIFO, a
    // link to a device, a folder), larger than a full record could be:
    // empty. Lines that do not read as an entry are left out.
    static OutputRecord Load(const std::string& path);

    // Whether the file `info` describes is an output written by the program.
    bool Holds(const struct stat& info) const;
    bool Empty() const { return m_entries.empty(); }
    // Oldest first.
    const std::vector<OutputId>& Entries() const { return m_entries; }

    // Adds an entry (one known already is not added twice), dropping the
    // oldest beyond kCap.
    void Add(const OutputId& id);
    std::string Serialized() const;

private:
    std::vector<OutputId> m_entries;  // oldest first
    std::set<OutputId> m_index;
};

// Adds the file `info` describes to the record at `path` (read again under
// the lock "<path>.lock", then replaced atomically). Anything but a regular
// file in the record's place is replaced. False when it could not be written.
bool RememberOutput(const std::string& path, const struct stat& info);

// The record of the program's data folder (GetOutputRecordPath()).
OutputRecord LoadWrittenOutputs();
bool RememberWrittenOutput(const struct stat& info);
