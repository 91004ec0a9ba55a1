#pragma once

// The allocator's setting follows what the program is doing.
//
// While compression jobs run, blocks from 128 KiB on (pictures, encoder frame
// pools) get mappings of their own, which go back to the system the moment
// they are freed, and arena tops are trimmed from 128 KiB on: a batch leaves
// the process as small as it found it. Between jobs (adding and analysing
// files) the codec contexts of 170 to 750 KiB that every opened file needs
// stay in the arenas instead of being mapped, faulted in, zeroed and unmapped
// again on every analysing thread.

namespace jobmemory {

// Takes the between-jobs setting unless a job runs. Called once the program
// knows it will run jobs; until then the allocator keeps its own heuristics.
void UseIdleSetting();

// Gives the free pages the arenas hold back to the system (after a job, after
// a stopped job's coders closed).
void ReturnFreePages();

// Held by every running compression job: the first one takes the job
// setting; the last one puts the between-jobs setting back.
class JobScope {
public:
    JobScope();
    ~JobScope();
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;
};

}  // namespace jobmemory
