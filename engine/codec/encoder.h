#pragma once

// Wraps one FFmpeg encoder for one output stream.
// Placeholder declaration: the owning module replaces this with the full class.

#include "engine/mc_error.h"

class MCEnCoderBase {
public:
    virtual ~MCEnCoderBase() = default;

    MCError error;
};
