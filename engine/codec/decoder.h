#pragma once

// Wraps one FFmpeg decoder for one input stream.
// Placeholder declaration: the owning module replaces this with the full class.

#include <atomic>

#include "engine/mc_error.h"

class MCDeCoderBase {
public:
    virtual ~MCDeCoderBase() = default;
    virtual void Abort() { abortFlag = true; }
    virtual void Resume() { abortFlag = false; }
    std::atomic<bool> abortFlag{false};
    MCError error;
};
