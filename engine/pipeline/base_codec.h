#pragma once

// The part of a runner that hooks see: the run flag, the listener and the
// progress throttle. Each progress kind passes a report on only when its ratio
// does not go backwards.

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/io/io_stop.h"
#include "engine/pipeline/progress_handler.h"

class MCBaseCodec : public MCIoStop {
public:
    MCBaseCodec() = default;
    ~MCBaseCodec() override = default;
    MCBaseCodec(const MCBaseCodec&) = delete;
    MCBaseCodec& operator=(const MCBaseCodec&) = delete;

    void SetListener(IProgressHandler* handler) { listener = handler; }
    // Clears runFlag: no further report is passed on and the hook stops the
    // machine before its next step. Safe from any thread.
    void Stop() { runFlag = false; }

    // Output-side and input-side throttles. They return the listener's answer,
    // or false when the report is not passed on.
    bool ReportProgress(const std::wstring& path, int64_t done, int64_t total);
    bool ReportReadProgress(const std::wstring& path, int64_t done, int64_t total);
    // Both ratios back to 0 of 1.
    void ResetProgress();
    // True once the run is to stop: Stop was called, or the listener's
    // StopRequested answered true (runFlag is then cleared).
    bool StopPending();
    // StopPending for the blocking calls of the run's demuxers and muxer, on
    // the run's thread.
    bool IoStopRequested() override { return StopPending(); }

    std::atomic<bool> runFlag{true};
    // When not empty, passed to the listener in place of every report's path.
    std::wstring progressPath;

protected:
    // Forgets both ratios, so that the next report of each kind is passed on.
    void ClearProgress();

    IProgressHandler* listener = nullptr;  // not owned

private:
    struct Ratio {
        int64_t done = 0;
        int64_t total = 1;
    };
    enum class Side { kWrite, kRead };

    bool Report(Side side, const std::wstring& path, int64_t done, int64_t total);

    Ratio write_;
    Ratio read_;
};
