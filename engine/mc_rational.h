#pragma once

#include <cstdint>

// A rational as the engine reports it (frame rates, aspect ratios, time
// bases). Both terms start at 0, so an unset value reads as 0/0.
struct MCRational {
    int32_t num = 0;
    int32_t den = 0;

    bool operator==(const MCRational&) const = default;
};
