#pragma once

// Audio converter between a decoder and an encoder.
// Placeholder declaration: the owning module replaces this with the full class.

#include "engine/mc_error.h"

class MCIAudioConvert {
public:
    virtual ~MCIAudioConvert() = default;

    MCError error;
};
