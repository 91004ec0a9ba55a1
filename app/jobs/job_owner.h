#pragma once

// What the job manager needs of the window that owns the batch. The main
// window implements it; tests use a recording owner.

#include <mutex>

class BatchResult;

class IJobOwner {
public:
    // Guards the manager's BatchResult against the window's readers. The
    // manager takes it only while it holds its own mutex, never the other way.
    virtual std::mutex& BatchLock() = 0;
    // A job ended (WM_BATCH_FINISHED): `record` is the manager's own record,
    // `over` 1 when every registered job has ended. Called on a pool worker
    // under both locks: it must only post.
    virtual void PostBatchFinished(const BatchResult* record, int over) = 0;
    // The outcome of one job for the usage event, on a pool worker under both
    // locks: it must not block (queue the event; send it elsewhere).
    virtual void ReportJobResult(const BatchResult& record) = 0;

protected:
    ~IJobOwner() = default;
};
