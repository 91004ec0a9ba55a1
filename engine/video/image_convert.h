#pragma once

// Picture converter between a video decoder and encoder.
// Placeholder declaration: the owning module replaces this with the full class.

#include "engine/mc_error.h"

class MCIImageConvert {
public:
    virtual ~MCIImageConvert() = default;

    MCError error;
};
