#pragma once

// What the job manager tells whoever owns the batch (the main window's batch
// control; tests and the headless driver record). Both calls come on the pool
// worker that ran the job, while the manager holds its locks: they must only
// queue or post, never wait for another thread.

#include "app/jobs/job_end.h"

class BatchResult;

class IJobOwner {
public:
    // A job ended; `end` is the owner's to keep.
    virtual void OnJobEnded(JobEnd end) = 0;
    // The usage event of the job that just ended: `record` carries that job's
    // event data (see BatchResult) and is valid during the call only.
    virtual void ReportJobResult(const BatchResult& record) = 0;

protected:
    ~IJobOwner() = default;
};
