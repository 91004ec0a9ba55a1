#pragma once

// The sweep of leftover work files for one batch. Listing a folder at every
// job's start made a batch into a full folder grow with the square of its
// size: instead, the first job of the batch that reserves in a folder sweeps
// it, and the batch's other jobs into that folder wait for that sweep and
// list nothing. Shared by the jobs of one batch; any thread.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class WorkFileSweep {
public:
    // Removes the work files nobody holds in a folder; the entries it read.
    using SweepFolder = std::function<size_t(const std::wstring& dir)>;

    // An empty `sweep` is RemoveStaleWorkFiles.
    explicit WorkFileSweep(SweepFolder sweep = {});
    WorkFileSweep(const WorkFileSweep&) = delete;
    WorkFileSweep& operator=(const WorkFileSweep&) = delete;

    // Sweeps `dir` unless this batch has swept it; returns once it has been.
    void Sweep(const std::wstring& dir);

private:
    SweepFolder sweep_;
    std::mutex mutex_;
    // Never erased: a flag stays where its waiters found it.
    std::map<std::wstring, std::once_flag> swept_;
};
