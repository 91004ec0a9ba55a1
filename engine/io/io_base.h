#pragma once

// Base of the custom I/O contexts through which importers read container
// files that hold a run of media segments.

#include <string>

extern "C" {
#include <libavformat/avio.h>
}

class MCIOBase {
public:
    MCIOBase() = default;
    virtual ~MCIOBase() = default;
    MCIOBase(const MCIOBase&) = delete;
    MCIOBase& operator=(const MCIOBase&) = delete;

    // An I/O context reading segment segmentIndex of the file; null on
    // failure. Sets segmentCount.
    virtual AVIOContext* Open(const std::wstring& path, int segmentIndex) = 0;

    // The interrupt callback of the format context reading through this
    // object, stored by the demuxer after Open; read callbacks poll it.
    const AVIOInterruptCB* interruptCallback = nullptr;
    // Segments of the opened file.
    int segmentCount = 0;

protected:
    // True when the reading demuxer asks to stop: read callbacks then answer
    // AVERROR_EXIT.
    bool Interrupted() const {
        return interruptCallback != nullptr && interruptCallback->callback != nullptr &&
               interruptCallback->callback(interruptCallback->opaque) != 0;
    }
};
