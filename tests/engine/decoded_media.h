#pragma once

// Every decoded picture or sample of a file, for tests that compare whole
// outputs with their sources.

#include <string>
#include <vector>

#include "e2e_support.h"

namespace decoded {

// The luma of every picture of the first video stream, in display order.
std::vector<e2e::Picture> Pictures(const std::string& path);

struct Sound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
};

// Every sample of the first audio stream as interleaved floats.
Sound Samples(const std::string& path);

// Root mean square of the samples from begin to end seconds (all channels).
double Rms(const Sound& sound, double begin, double end);

}  // namespace decoded
