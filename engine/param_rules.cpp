/*
 * Maps quality levels to crf option text, and computes an output size from the input's display
 * size turned by a rotation angle.
 */
#include "engine/param_rules.h"

#include <climits>
#include <cmath>
#include <numbers>

namespace {

// Values at or above INT32_MAX clamp to it; smaller values are cut toward zero by the cast.
int32_t Truncate(double value) {
    return value >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

const char* QualityToCrf(int32_t quality) {
    if (quality <= 0) return nullptr;
    if (quality == 1) return "17";
    if (quality == 2) return "23";
    return "29";
}

MCSize RotatedDisplaySize(int32_t width, int32_t height, AVRational sampleAspectRatio,
                          int32_t rotationDegrees) {
    if (width <= 0 || height <= 0) return {};
    AVRational sar = sampleAspectRatio;
    if (sar.num <= 0 || sar.den <= 0) sar = {1, 1};
    AVRational display{0, 1};
    // Reduces width times sar.num over height times sar.den to the display aspect ratio, e.g.
    // 720x480 at 8:9 gives 5760/4320, reduced to 4/3.
    av_reduce(&display.num, &display.den, int64_t{width} * sar.num, int64_t{height} * sar.den,
              INT_MAX);
    if (display.num <= 0 || display.den <= 0) return {};
    // Display width is height times that ratio, 480 * 4 / 3 = 640; the integer division truncates.
    const double displayWidth = static_cast<double>(int64_t{height} * display.num / display.den);
    const double angle = rotationDegrees / 180.0 * std::numbers::pi;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The bounding box of the turned rectangle: at 90 degrees, cos is about 0 and sin is 1, so
    // 640x480 becomes 480x640.
    const double newWidth = std::fabs(c * displayWidth) + std::fabs(s * height);
    const double newHeight = std::fabs(c * height) + std::fabs(s * displayWidth);
    return {Truncate(newWidth), Truncate(newHeight)};
}
