#pragma once

// Opens one input and reads its packets.
// Placeholder declaration: the owning module replaces this with the full class.

#include "engine/mc_error.h"

class MCDeMuxerBase {
public:
    virtual ~MCDeMuxerBase() = default;

    MCError error;
};
