#pragma once

// Creates one output and writes its packets.
// Placeholder declaration: the owning module replaces this with the full class.

#include "engine/mc_error.h"

class MCMuxerBase {
public:
    virtual ~MCMuxerBase() = default;

    MCError error;
};
