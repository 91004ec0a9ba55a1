#pragma once

// The progress listener that callers of the engine implement.

#include <cstdint>
#include <string>

class IProgressHandler {
public:
    virtual ~IProgressHandler() = default;

    // Input-side progress. Returning true asks for a stop; the engine does not
    // act on it itself: the listener calls MCTaskRunner::Stop.
    virtual bool OnReadProgress(const std::wstring& path, int64_t done, int64_t total) = 0;
    // Output-side progress, same convention.
    virtual bool OnProgress(const std::wstring& path, int64_t done, int64_t total) = 0;
    // Called by the merge hook before every state.
    virtual void OnMergeStep(int inputIndex, int nextState) = 0;
    // Asked by a conversion before every step, from the run's thread: true
    // stops the run there at once. Progress reports come only every few
    // packets, and an encoder that holds many frames (4K with a long look-
    // ahead) may give none for seconds, so a stop must not wait for one.
    virtual bool StopRequested() { return false; }
};
