#pragma once

// The kit's scales: 100 to 300 per cent in steps of 25.

namespace kit {

inline constexpr int kScaleMin = 100;
inline constexpr int kScaleMax = 300;
inline constexpr int kScaleStep = 25;

// The largest step not above `percent`: 100 below 125, 300 from 300 up.
constexpr int ScaleStep(int percent) {
    if (percent < kScaleMin + kScaleStep) return kScaleMin;
    if (percent >= kScaleMax) return kScaleMax;
    return percent - (percent - kScaleMin) % kScaleStep;
}

}  // namespace kit
