#pragma once

// What a run's blocking FFmpeg calls (open, stream information, read, seek,
// write) ask between their transfers: whether the run was told to stop. A
// stop that only the run's next step would see leaves a share or a huge
// file read to its end first. Asked on the thread that makes the call.
class MCIoStop {
public:
    MCIoStop() = default;
    virtual ~MCIoStop() = default;
    MCIoStop(const MCIoStop&) = delete;
    MCIoStop& operator=(const MCIoStop&) = delete;

    virtual bool IoStopRequested() = 0;
};
